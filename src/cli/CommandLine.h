#pragma once

#include "CliEnvironment.h"

namespace zentor
{

/** The command-line upgrader: runs one command (`ports`, `versions`, `upgrade`, `station`, `reset`) given
    its arguments (without the program's name) and returns the exit status (see ExitCodes.h). */
int runCommandLine (const juce::StringArray& args, CliEnvironment& env);

/** What `--help` prints. */
juce::String commandLineHelp();

/** The commands, in the order the help lists them. */
juce::StringArray commandNames();

/** The options a command takes besides the program's own (--json, --quiet, --verbose, --help),
    by their long names; none for a name that is no command. */
juce::StringArray commandOptions (const juce::String& command);

} // namespace zentor
