#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** The user's folder for the upgrader's logs: $XDG_STATE_HOME/tarvexk7-upgrader/logs (by default
    ~/.local/state/tarvexk7-upgrader/logs) on Linux, %LOCALAPPDATA%\TarvexK7 Upgrader\logs on Windows. */
juce::File upgradeLogFolder();

/** The same, as the help and the README name it. */
juce::String describeUpgradeLogFolder();

} // namespace zentor
