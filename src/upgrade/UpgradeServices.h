#pragma once

#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"
#include "../platform/UpgradeLock.h"

namespace zentor
{

/** What an upgrade reaches outside the program through, put together by each front end from its
    own (the window's Platform, the command line's environment): the MIDI ports, the clock (its
    now() for deadlines, its wall time for logs), the machine-wide upgrade lock and the folder of
    the logs (none when empty). */
struct UpgradeServices
{
    MidiPorts& midi;
    Clock& clock;
    UpgradeLock& lock;
    juce::File logFolder;
};

} // namespace zentor
