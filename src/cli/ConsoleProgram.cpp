#include "ConsoleProgram.h"

#include "CommandLine.h"
#include "ConsoleStop.h"
#include "StdioStreams.h"

#include "../upgrade/SafeText.h"

#if JUCE_WINDOWS
#include <windows.h>

#include <shellapi.h>
#endif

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

#if JUCE_WINDOWS
    // argv holds the arguments in the local code page, which has no letters for most of the world's
    // names (a folder "日本" arrives as "??"); the command line itself is UTF-16.
    juce::ignoreUnused (argc, argv);
    int count = 0;

    if (auto* wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            args.add (juce::String (wide[i]));

        LocalFree (wide);
    }
#else
    // Bytes that are not UTF-8 (a file name from another system) are kept, to be shown as they are.
    for (int i = 1; i < argc; ++i)
        args.add (textFromBytes (argv[i]));
#endif

    return args;
}

int runConsoleProgram (const juce::StringArray& args, MidiPorts& ports, Clock& clock, UpgradeLock& lock,
                       const juce::String& serverBaseUrl, const juce::File& logFolder)
{
    return runConsoleProgram (args, ports, clock, lock, serverBaseUrl, logFolder, {});
}

int runConsoleProgram (const juce::StringArray& args, MidiPorts& ports, Clock& clock, UpgradeLock& lock,
                       const juce::String& serverBaseUrl, const juce::File& logFolder,
                       const CliEnvironment::StationEvents& stationEvents)
{
    StdioOutputStream out (stdout);
    StdioOutputStream err (stderr);
    StdinInputStream input (stopRequested);

    CliEnvironment env (ports, clock, lock, serverBaseUrl, out, err, input, stopRequested);
    env.outputIsTerminal = isTerminal (stdout);
    env.inputIsTerminal = isTerminal (stdin);
    env.logFolder = logFolder;
    env.stationEvents = stationEvents;

    const ConsoleStop stop (stopRequested, env.span);
    return runCommandLine (args, env);
}

} // namespace zentor
