#pragma once

#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"
#include "../platform/UpgradeLock.h"
#include "../upgrade/UpgradeServices.h"
#include "Prompts.h"

namespace zentor
{

/** Everything the wizard's steps reach outside the program through: MIDI ports, prompts, time, the
    machine-wide upgrade lock and the firmware server's base address. The application puts the real
    ones together (src/app); tests and the demo their own. */
struct Platform
{
    MidiPorts& midi;
    Prompts& prompts;
    Clock& clock;
    UpgradeLock& upgradeLock;
    juce::String firmwareServerBaseUrl;

    /** Where each upgrade's log goes (none when empty). */
    juce::File upgradeLogFolder;

    UpgradeServices services() const { return { midi, clock, upgradeLock, upgradeLogFolder }; }
};

} // namespace zentor
