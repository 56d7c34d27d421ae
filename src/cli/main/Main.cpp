// tarvexk7-upgrade: the upgrader's command line, on the system's MIDI ports and the firmware server
// fixed at build time.

#include "cli/ConsoleProgram.h"

#include "BuildSettings.h"

int main (int argc, char* argv[])
{
    // The upload session waits for replies in the message loop.
    juce::ScopedJuceInitialiser_GUI juce;
    return zentor::runConsoleProgram (zentor::argumentsOf (argc, argv), zentor::systemMidiPorts(),
                                      zentor::systemClock(), zentor::kFirmwareServerBaseUrl);
}
