/*
 * Composes the titles and messages of the startup warning and the about box, and shows the warning
 * through the prompts it is handed, whose answer goes back to the caller unchanged.
 */
#include "FirmwareUpgraderApp.h"

#include "../device/SafetyWarning.h"
#include "BuildSettings.h"

namespace zentor
{

juce::String startupWarningTitle()
{
    return juce::String (kProductTitle) + " About To Start";
}

juce::String startupWarningMessage()
{
    return safetyWarningText();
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
