#pragma once

#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"
#include "../platform/UpgradeLock.h"

namespace zentor
{

/** The program's arguments without its own name. */
juce::StringArray argumentsOf (int argc, char* argv[]);

/** Runs the command line as a console program: the standard streams, whether they are terminals,
    and the stop signals and console events as its stop flag (ConsoleStop.h). JUCE must be
    initialised (the session runs its message loop); ensureStandardStreamsOpen() should have run
    first thing in main. */
int runConsoleProgram (const juce::StringArray& args, MidiPorts& ports, Clock& clock, UpgradeLock& lock,
                       const juce::String& serverBaseUrl, const juce::File& logFolder);

} // namespace zentor
