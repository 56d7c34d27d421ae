#pragma once

#include "Clock.h"
#include "MidiPorts.h"
#include "Prompts.h"
#include "UpgradeLock.h"

namespace zentor
{

/** Everything the steps reach outside the program through: MIDI ports, prompts, time, the
    machine-wide upgrade lock and the firmware server's base address. */
struct Platform
{
    MidiPorts& midi;
    Prompts& prompts;
    Clock& clock;
    UpgradeLock& upgradeLock;
    juce::String firmwareServerBaseUrl;

    /** The JUCE implementations and the server address fixed at build time. */
    static Platform& system();
};

} // namespace zentor
