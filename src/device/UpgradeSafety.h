#pragma once

#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"
#include "../platform/UpgradeLock.h"

namespace zentor
{

/** After the enter-upgrade-mode message the unit restarts; its boot-loader is not spoken to sooner. */
inline constexpr int kRestartPauseMs = 1200;

/** A boot-loader whose port has just appeared is given this long before the first frame. */
inline constexpr int kBootloaderSettlePauseMs = 500;

/** How long a unit sent the enter-upgrade-mode message may take to show its boot-loader's port. */
inline constexpr int kBootloaderArrivalMs = 15000;

/** How many units show a boot-loader's port now: the larger of the number of inputs and of outputs
    whose names hold the upgrade port name as a whole word, counted on the system's raw lists, where
    two units in their boot-loaders show two ports of the same name. */
int countBootloaderUnits (MidiPorts& ports);

/** How many ports bear exactly this name: the larger of the number of inputs and of outputs so
    named, on the raw lists. More than one, and opening by name would take whichever comes first. */
int countPortsNamed (MidiPorts& ports, const juce::String& name);

/** What the reset of the units in their boot-loaders did. */
struct BootloaderReset
{
    /** Whether the upgrade lock let it go ahead; when not, nothing was opened or sent. */
    UpgradeLock::Attempt lock = UpgradeLock::Attempt::acquired;

    /** The outputs that were sent the reset frame, and those that could not be opened, by name. */
    juce::StringArray reset;
    juce::StringArray notOpened;
};

/** Sends the reset frame to every MIDI output whose name contains the upgrade port name, in the
    system's order, so that no unit is left in its boot-loader, but only while holding the upgrade
    lock: never into another program's upgrade. A lock already held through `lock` stays held;
    one taken here is let go again. Outputs that cannot be opened are skipped. */
BootloaderReset resetBootloaderPorts (MidiPorts& ports, Clock& clock, UpgradeLock& lock);

//==============================================================================
// Texts both front ends show.

/** Two or more units in their boot-loaders: which one a session would reach cannot be told. */
inline constexpr const char* kSeveralBootloadersText = "More than one device is in firmware upgrade mode.\n"
                                                       "Leave only the unit to upgrade connected, then try again.";

/** A unit in its boot-loader beside the one about to be sent into it: the two would be confused. */
inline constexpr const char* kBootloaderPresentText = "A device is already in firmware upgrade mode.\n"
                                                      "Finish its upgrade, or turn it off and on, before upgrading another one.";

/** The upgrade lock is held by another program (or another window or command line). */
inline constexpr const char* kUpgradeBusyText = "Another firmware upgrade is running on this computer.\n"
                                                "Wait until it has finished, then try again.";

/** The upgrade lock itself could not be opened. */
inline constexpr const char* kUpgradeLockUnavailableText = "This computer's upgrade lock could not be opened, "
                                                           "so no upgrade can start safely.";

/** The text for a lock attempt that failed (busy or unavailable). */
const char* lockRefusalText (UpgradeLock::Attempt attempt) noexcept;

} // namespace zentor
