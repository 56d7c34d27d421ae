/*
 * Holds the connection advice as plain text blocks, each starting with a line break and ending
 * without one, so the caller ends the last line.
 */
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

juce::String hubRequirementsText()
{
    // Refers to "the warning above", so it makes sense only when shown after safetyWarningText().
    return "\n* SEVERAL UNITS AT ONCE, THROUGH A HUB *\n\n"
           "Upgrading units together needs a hub, which the warning above advises against. Only then:\n\n"
           "- Use a powered USB hub, with its own power supply connected\n"
           "- Connect each unit's own power supply (if any)\n"
           "- Connect nothing else to that hub\n"
           "- Do not touch the hub or any unit while units are being updated";
}

} // namespace zentor
