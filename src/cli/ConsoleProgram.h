#pragma once

#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"

namespace zentor
{

/** The program's arguments without its own name. */
juce::StringArray argumentsOf (int argc, char* argv[]);

/** Runs the command line as a console program: the standard streams, whether they are terminals,
    and Ctrl+C as the interrupt flag. JUCE must be initialised (the session runs its message loop). */
int runConsoleProgram (const juce::StringArray& args, MidiPorts& ports, Clock& clock, const juce::String& serverBaseUrl);

} // namespace zentor
