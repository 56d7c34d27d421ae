#pragma once

#include "CliEnvironment.h"

#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"
#include "../platform/UpgradeLock.h"

namespace zentor
{

/** The program's arguments without its own name. On Windows they are read from the UTF-16 command
    line, not from argv. */
juce::StringArray argumentsOf (int argc, char* argv[]);

/** Runs the command line as a console program: the standard streams, whether they are terminals,
    and the stop signals and console events as its stop flag (ConsoleStop.h). JUCE must be
    initialised (the session runs its message loop); ensureStandardStreamsOpen() should have run
    first thing in main. */
int runConsoleProgram (const juce::StringArray& args, MidiPorts& ports, Clock& clock, UpgradeLock& lock,
                       const juce::String& serverBaseUrl, const juce::File& logFolder);

/** The same, with a station's operator played by the caller (the demo). */
int runConsoleProgram (const juce::StringArray& args, MidiPorts& ports, Clock& clock, UpgradeLock& lock,
                       const juce::String& serverBaseUrl, const juce::File& logFolder,
                       const CliEnvironment::StationEvents& stationEvents);

} // namespace zentor
