#include "FirmwareUpgraderApp.h"

#include "BuildSettings.h"

namespace zentor
{

juce::String startupWarningTitle()
{
    return juce::String (kProductTitle) + " About To Start";
}

juce::String startupWarningMessage()
{
    return "\n* IMPORTANT WARNING! *\n\n"
           "FAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!\n\n"
           "- Connect ONLY the device you want to update\n"
           "- Make sure the power supply is connected (if any)\n"
           "- Connect device directly to computer (no hub)\n"
           "- Do not touch device during firmware update";
}

juce::String aboutBoxTitle()
{
    return "\n \n" + juce::String (kProductTitle) + "\n\nV" + kApplicationVersion + "  Build " + kApplicationBuild;
}

juce::String aboutBoxMessage()
{
    return "\n\n \n(c) 2019-2026 " + juce::String (kCompanyName);
}

bool showStartupWarning (Prompts& prompts)
{
    return prompts.showStartupWarning (startupWarningTitle(), startupWarningMessage());
}

} // namespace zentor
