#include "ConsoleProgram.h"

#include "CommandLine.h"
#include "ConsoleStop.h"
#include "StdioStreams.h"

namespace zentor
{
namespace
{

// Outlives every run: a signal may come at any moment of the process's life.
std::atomic<bool> stopRequested { false };

} // namespace

juce::StringArray argumentsOf (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return args;
}

int runConsoleProgram (const juce::StringArray& args, MidiPorts& ports, Clock& clock, UpgradeLock& lock,
                       const juce::String& serverBaseUrl, const juce::File& logFolder)
{
    StdioOutputStream out (stdout);
    StdioOutputStream err (stderr);
    StdinInputStream input;

    CliEnvironment env (ports, clock, lock, serverBaseUrl, out, err, input, stopRequested);
    env.outputIsTerminal = isTerminal (stdout);
    env.inputIsTerminal = isTerminal (stdin);
    env.logFolder = logFolder;

    const ConsoleStop stop (stopRequested, env.span);
    return runCommandLine (args, env);
}

} // namespace zentor
