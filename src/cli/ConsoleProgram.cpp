#include "ConsoleProgram.h"

#include "CommandLine.h"
#include "StdioStreams.h"

#include <csignal>

#if ! JUCE_WINDOWS
#include <unistd.h>
#endif

namespace zentor
{
namespace
{

std::atomic<bool> interruptRequested { false };

extern "C" void onInterrupt (int)
{
    interruptRequested = true;

#if ! JUCE_WINDOWS
    constexpr char kNotice[] = "\nStopping as soon as it is safe (a flash is never cut short)...\n";
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, kNotice, sizeof (kNotice) - 1);
#endif
}

void installInterruptHandler()
{
#if JUCE_WINDOWS
    std::signal (SIGINT, onInterrupt);
#else
    // Without SA_RESTART, so that a confirmation being read gives way to Ctrl+C.
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
#endif
}

} // namespace

juce::StringArray argumentsOf (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return args;
}

int runConsoleProgram (const juce::StringArray& args, MidiPorts& ports, Clock& clock, const juce::String& serverBaseUrl)
{
    installInterruptHandler();

    StdioOutputStream out (stdout);
    StdioOutputStream err (stderr);
    StdinInputStream input;

    CliEnvironment env (ports, clock, serverBaseUrl, out, err, input, interruptRequested);
    env.outputIsTerminal = isTerminal (stdout);
    env.inputIsTerminal = isTerminal (stdin);

    return runCommandLine (args, env);
}

} // namespace zentor
