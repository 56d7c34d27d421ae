// tarvexk7-upgrade: the upgrader's command line, on the system's MIDI ports, the machine's upgrade
// lock and the firmware server fixed at build time.

#include "cli/ConsoleProgram.h"
#include "platform/LogFolder.h"
#include "platform/ProcessSafety.h"

#include "BuildSettings.h"

int main (int argc, char* argv[])
{
    // Before anything opens a file or a device, so that none of them becomes standard output.
    zentor::ensureStandardStreamsOpen();

    // The upload session waits for replies in the message loop.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto lock = zentor::makeSystemUpgradeLock();
    return zentor::runConsoleProgram (zentor::argumentsOf (argc, argv), zentor::systemMidiPorts(), zentor::systemClock(), *lock,
                                      zentor::kFirmwareServerBaseUrl, zentor::upgradeLogFolder());
}
