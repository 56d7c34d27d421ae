#pragma once

#include "UpgradeServices.h"

#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"
#include "../platform/UpgradeLock.h"

#include <functional>

namespace zentor
{

/** What the reset of the units in their boot-loaders did. */
struct BootloaderReset
{
    /** Whether the upgrade lock let it go ahead; when not, nothing was opened or sent. */
    UpgradeLock::Attempt lock = UpgradeLock::Attempt::acquired;

    /** The outputs that were sent the reset frame, and those that could not be opened, by name. */
    juce::StringArray reset;
    juce::StringArray notOpened;
};

/** For a caller that follows each unit through its restart before the next one is reset: `before`
    just before an output's reset frame goes out, `after` once it has gone (`sent` true), or, for an
    output that could not be opened, `after` alone (`sent` false), in the system's order. */
struct EachReset
{
    std::function<void (const MidiPortInfo& port)> before;
    std::function<void (const MidiPortInfo& port, bool sent)> after;
};

/** Sends the reset frame to every MIDI output whose name contains the upgrade port name, in the
    system's order, so that no unit is left in its boot-loader, but only while holding the upgrade
    lock: never into another program's upgrade. A lock already held through `lock` stays held;
    one taken here is let go again. Outputs that cannot be opened are skipped. With a `socket`,
    only the boot-loaders in that USB socket are reset: a unit of a parallel station resets its
    own, never another unit's in the middle of its flash. */
BootloaderReset resetBootloaderPorts (const UpgradeServices& services, const EachReset& each = {}, const juce::String& socket = {});

} // namespace zentor
