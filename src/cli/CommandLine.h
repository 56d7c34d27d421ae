#pragma once

#include "CliEnvironment.h"

namespace zentor
{

/** The command-line upgrader: runs one command (`ports`, `versions`, `upgrade`, `reset`) given
    its arguments (without the program's name) and returns the exit status (see ExitCodes.h). */
int runCommandLine (const juce::StringArray& args, CliEnvironment& env);

/** What `--help` prints. */
juce::String commandLineHelp();

} // namespace zentor
