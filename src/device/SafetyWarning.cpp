#include "SafetyWarning.h"

namespace zentor
{

juce::String safetyWarningText()
{
    return "\n* IMPORTANT WARNING! *\n\n"
           "FAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!\n\n"
           "- Connect ONLY the device you want to update\n"
           "- Make sure the power supply is connected (if any)\n"
           "- Connect device directly to computer (no hub)\n"
           "- Do not touch device during firmware update";
}

} // namespace zentor
