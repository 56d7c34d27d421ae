#include "SourceFolder.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace zentor::testing;

// The window programs started where no display can be had, as from an ssh session: each is run as
// a process of its own, with DISPLAY unset or naming a display that no server answers; and started
// on this suite's display where the X library that JUCE loads at run time cannot be loaded.

namespace
{

/** How a program ended, and what it wrote on its standard error. */
struct Ending
{
    bool started = false;
    bool exited = false; // false: a signal ended it (or it had to be killed)
    int exitCode = -1;
    int signalNumber = 0;
    juce::String errorOutput;
};

/** Runs `program` with this process's environment, DISPLAY removed and, if given, set to
    `display`, and LD_LIBRARY_PATH, if given, set to `libraryPath`; its standard output goes to
    /dev/null. One still running after `timeoutMs` is killed (and so counted as ended by a signal). */
Ending runWithDisplay (const juce::String& program, const std::optional<juce::String>& display,
                       const std::optional<juce::String>& libraryPath = std::nullopt, int timeoutMs = 60000)
{
    Ending ending;
    std::vector<std::string> variables;

    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const juce::String assignment (*variable);

        if (! assignment.startsWith ("DISPLAY=") && ! (libraryPath.has_value() && assignment.startsWith ("LD_LIBRARY_PATH=")))
            variables.emplace_back (*variable);
    }

    if (display.has_value())
        variables.push_back ("DISPLAY=" + display->toStdString());

    if (libraryPath.has_value())
        variables.push_back ("LD_LIBRARY_PATH=" + libraryPath->toStdString());

    std::vector<char*> environment;

    for (auto& variable : variables)
        environment.push_back (variable.data());

    environment.push_back (nullptr);

    int pipeEnds[2];

    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return ending;

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);

    auto path = program.toStdString();
    char* arguments[] = { path.data(), nullptr };
    pid_t pid = 0;
    const auto spawned = ::posix_spawn (&pid, path.c_str(), &actions, nullptr, arguments, environment.data());
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);

    if (spawned != 0)
    {
        ::close (pipeEnds[0]);
        return ending;
    }

    ending.started = true;
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    juce::MemoryOutputStream errorBytes;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd ready { pipeEnds[0], POLLIN, 0 };

        if (::poll (&ready, 1, 100) <= 0)
            continue;

        char buffer[512];
        const auto count = ::read (pipeEnds[0], buffer, sizeof (buffer));

        if (count <= 0)
            break;

        errorBytes.write (buffer, static_cast<size_t> (count));
    }

    ::close (pipeEnds[0]);

    if (juce::Time::getMillisecondCounter() >= deadline)
        ::kill (pid, SIGKILL);

    int status = 0;
    ::waitpid (pid, &status, 0);
    ending.exited = WIFEXITED (status);
    ending.exitCode = ending.exited ? WEXITSTATUS (status) : -1;
    ending.signalNumber = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    ending.errorOutput = errorBytes.toUTF8();
    return ending;
}

/** A display name that no X server on this machine answers: no socket and no lock file for it. */
juce::String unservedDisplay()
{
    for (int number = 990; number < 1990; ++number)
        if (! juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists()
            && ! juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
            return ":" + juce::String (number);

    return {};
}

/** A folder that holds, under each of `names`, a file the loader finds first and cannot load. */
struct UnloadableLibraries
{
    explicit UnloadableLibraries (const juce::StringArray& names)
    {
        folder.createDirectory();

        for (const auto& name : names)
            folder.getChildFile (name).replaceWithText ("not a library\n");
    }

    ~UnloadableLibraries() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("k7-unloadable-", {}, false);
};

} // namespace

TEST (NoDisplay, WindowProgramsSayWhichDisplayTheyLackAndExitWithoutASignal)
{
    const auto unserved = unservedDisplay();
    ASSERT_TRUE (unserved.isNotEmpty());

    struct Case
    {
        const char* what;
        juce::String program;
        std::optional<juce::String> display;
        juce::String named; // how the line names the display
    };

    const Case cases[] = {
        { "the upgrader, DISPLAY unset", upgraderProgram(), std::nullopt, "DISPLAY is not set" },
        { "the upgrader, a display nobody serves", upgraderProgram(), unserved, "\"" + unserved + "\"" },
        { "the demo, DISPLAY unset", upgraderDemoProgram(), std::nullopt, "DISPLAY is not set" },
        { "the demo, a display nobody serves", upgraderDemoProgram(), unserved, "\"" + unserved + "\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (juce::File (c.program).existsAsFile()) << c.program;

        const auto ending = runWithDisplay (c.program, c.display);
        ASSERT_TRUE (ending.started);
        EXPECT_TRUE (ending.exited) << "ended by signal " << ending.signalNumber;
        EXPECT_GE (ending.exitCode, 1);
        EXPECT_LE (ending.exitCode, 127);

        // One line, naming the program and the display, and pointing to what works without one.
        const auto lines = juce::StringArray::fromLines (ending.errorOutput.trimEnd());
        EXPECT_EQ (lines.size(), 1) << ending.errorOutput;
        EXPECT_TRUE (ending.errorOutput.endsWith ("\n")) << ending.errorOutput;
        const auto& line = lines[0];
        EXPECT_TRUE (line.startsWith (juce::File (c.program).getFileName() + ": ")) << line;
        EXPECT_TRUE (line.contains (c.named)) << line;
        EXPECT_TRUE (line.contains ("tarvexk7-upgrade ")) << line;
    }
}

TEST (NoDisplay, WindowProgramsNameTheXLibraryTheyCannotLoad)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitized window programs are linked with the X libraries (cmake/Tests.cmake): the system's "
                    "loader, not the program, meets a library that cannot be loaded";
#endif
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    ASSERT_TRUE (display.isNotEmpty()) << "the GUI suites run on a display";
    const UnloadableLibraries unloadable ({ "libX11.so.6" });

    for (const auto& program : { upgraderProgram(), upgraderDemoProgram() })
    {
        SCOPED_TRACE (program);
        ASSERT_TRUE (juce::File (program).existsAsFile()) << program;

        const auto ending = runWithDisplay (program, display, unloadable.folder.getFullPathName());
        ASSERT_TRUE (ending.started);
        EXPECT_TRUE (ending.exited) << "ended by signal " << ending.signalNumber;
        EXPECT_EQ (ending.exitCode, 1);

        // One line, naming the display, the library and why the loader refused it.
        const auto lines = juce::StringArray::fromLines (ending.errorOutput.trimEnd());
        ASSERT_EQ (lines.size(), 1) << ending.errorOutput;
        EXPECT_TRUE (lines[0].startsWith (juce::File (program).getFileName() + ": cannot open the display \"" + display
                                          + "\" without the X library libX11.so.6 ("
                                          + unloadable.folder.getChildFile ("libX11.so.6").getFullPathName() + ": "))
            << lines[0];
        EXPECT_TRUE (lines[0].contains ("tarvexk7-upgrade ")) << lines[0];
    }
}
