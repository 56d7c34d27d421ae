/*
 * Works out the per-user folder for upgrade logs and supplies a fixed text saying where it is.
 * Neither function creates the folder, and the text is not derived from the path, so a change to
 * one needs the same change in the other.
 */
#include "LogFolder.h"

namespace zentor
{

juce::File upgradeLogFolder()
{
#if JUCE_WINDOWS
    const auto base = juce::SystemStats::getEnvironmentVariable ("LOCALAPPDATA", {});
    const auto root = base.isNotEmpty() ? juce::File (base) : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return root.getChildFile ("TarvexK7 Upgrader").getChildFile ("logs");
#else
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    const auto state = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    // An unset or empty variable is not absolute either, so it also leads to the home directory.
    const auto root = juce::File::isAbsolutePath (state) ? juce::File (state)
                                                         : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state");
    return root.getChildFile ("tarvexk7-upgrader").getChildFile ("logs");
#endif
}

juce::String describeUpgradeLogFolder()
{
#if JUCE_WINDOWS
    return "%LOCALAPPDATA%\\TarvexK7 Upgrader\\logs";
#else
    return "$XDG_STATE_HOME/tarvexk7-upgrader/logs (~/.local/state/tarvexk7-upgrader/logs)";
#endif
}

} // namespace zentor
