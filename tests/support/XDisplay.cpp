#include "XDisplay.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// After JUCE and GoogleTest: Xlib's headers define macros (None, Bool, Status...) that would clash.
#include <X11/Xlib.h>

namespace zentor::testing
{

namespace
{

//==============================================================================
using XErrorHandlerFunction = int (*) (Display*, XErrorEvent*);
using SetErrorHandlerFunction = XErrorHandlerFunction (*) (XErrorHandlerFunction);
using GetErrorTextFunction = int (*) (Display*, int, char*, int);
using GetErrorDatabaseTextFunction = int (*) (Display*, const char*, const char*, const char*, char*, int);

GetErrorTextFunction getErrorText = nullptr;
GetErrorDatabaseTextFunction getErrorDatabaseText = nullptr;

struct ToleratedErrors
{
    juce::CriticalSection lock;
    juce::StringArray lines;
};

ToleratedErrors& toleratedErrors()
{
    static ToleratedErrors errors;
    return errors;
}

int onXError (Display* display, XErrorEvent* event)
{
    // Only look-ups in Xlib's own tables here: a handler must not send requests.
    char error[128] = {};
    char request[128] = {};
    getErrorText (display, event->error_code, error, (int) sizeof (error));
    getErrorDatabaseText (display, "XRequest", juce::String (event->request_code).toRawUTF8(), "?", request, (int) sizeof (request));

    const auto line = juce::String (error) + " in " + juce::String (request) + " (request " + juce::String (event->request_code)
        + ") on 0x" + juce::String::toHexString ((juce::int64) event->resourceid);

    // Mostly a window that went away before a request about it arrived (BadWindow, BadDrawable,
    // and what follows from them); JUCE's own requests meet a few others that it shrugs off too,
    // as the application's handler does.
    std::fprintf (stderr, "[ X error  ] %s: let pass\n", line.toRawUTF8());
    const juce::ScopedLock sl (toleratedErrors().lock);
    toleratedErrors().lines.add (line);
    return 0;
}

template <typename Function>
Function findFunction (void* library, const char* name)
{
    return reinterpret_cast<Function> (dlsym (library, name));
}

//==============================================================================
/** One search: nullopt if it was cut short by a window destroyed while it walked the tree. */
std::optional<juce::StringArray> searchOnce (const juce::String& titleRegex)
{
    const auto outcome = xdisplay::runHelper ({ "xdotool", "search", "--onlyvisible", "--name", titleRegex });

    // xdotool exits with 1 when nothing matched, and with 1 too when an X error ended it.
    if (outcome.windowWentAway || outcome.exitCode < 0 || outcome.exitCode > 1)
        return std::nullopt;

    juce::StringArray ids;

    for (const auto& line : juce::StringArray::fromLines (outcome.output))
        if (line.trim().isNotEmpty() && line.trim().containsOnly ("0123456789"))
            ids.add (line.trim());

    return ids;
}

constexpr juce::uint32 kSearchPatienceMs = 20000;

/** Starts a program with its standard output and error on `outputFd` (or /dev/null if negative),
    and returns its process id (0 if it could not be started). posix_spawn runs no code of this
    process in the child: a fork() from a process with busy threads (a sanitizer's allocator held
    by one of them) can leave the child stuck before it ever becomes the program. */
pid_t spawnChild (const juce::StringArray& command, int outputFd)
{
    std::vector<char*> argv;

    for (const auto& argument : command)
        argv.push_back (const_cast<char*> (argument.toRawUTF8()));

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    if (outputFd >= 0)
    {
        posix_spawn_file_actions_adddup2 (&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, outputFd, STDERR_FILENO);
    }
    else
    {
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }

    pid_t pid = 0;
    const auto started = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    return started ? pid : 0;
}

} // namespace

//==============================================================================
bool xdisplay::tolerateVanishingWindows()
{
    static const bool installed = []
    {
        // The library JUCE opens too: one copy, one handler. It stays open for the handler's sake.
        auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);

        if (library == nullptr)
            return false;

        auto setErrorHandler = findFunction<SetErrorHandlerFunction> (library, "XSetErrorHandler");
        getErrorText = findFunction<GetErrorTextFunction> (library, "XGetErrorText");
        getErrorDatabaseText = findFunction<GetErrorDatabaseTextFunction> (library, "XGetErrorDatabaseText");

        if (setErrorHandler == nullptr || getErrorText == nullptr || getErrorDatabaseText == nullptr)
            return false;

        setErrorHandler (onXError);
        return true;
    }();

    return installed;
}

juce::StringArray xdisplay::toleratedXErrors()
{
    const juce::ScopedLock sl (toleratedErrors().lock);
    return toleratedErrors().lines;
}

//==============================================================================
xdisplay::Outcome xdisplay::runHelper (const juce::StringArray& command, int timeoutSeconds)
{
    Outcome outcome;
    int pipeEnds[2] = {};

    // Close-on-exec: a program started from another thread at this moment must not inherit the
    // pipe and keep this reader waiting for as long as it runs.
    if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return outcome;

    const auto pid = spawnChild (command, pipeEnds[1]);
    close (pipeEnds[1]);

    if (pid <= 0)
    {
        close (pipeEnds[0]);
        return outcome;
    }

    // The deadline is kept here, not by a wrapper program: a child that never became the helper
    // cannot keep a wrapper's promise.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutSeconds * 1000;
    juce::MemoryOutputStream output;
    bool hung = false;

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadline)
        {
            hung = true;
            break;
        }

        pollfd readable { pipeEnds[0], POLLIN, 0 };
        const auto ready = poll (&readable, 1, (int) (deadline - now));

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready <= 0)
            continue; // the deadline is checked at the top

        char buffer[4096];
        const auto got = read (pipeEnds[0], buffer, sizeof (buffer));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break; // every writer has gone: the helper has ended, or is about to

        output.write (buffer, (size_t) got);
    }

    close (pipeEnds[0]);

    if (hung)
        ::kill (pid, SIGKILL);

    int status = 0;

    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    outcome.output = output.toString();
    outcome.exitCode = hung ? 124 : (WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status));

    // What Xlib's default handler prints before it exits: the helper asked about a window that
    // had been destroyed.
    outcome.windowWentAway = outcome.output.contains ("X Error of failed request")
        && (outcome.output.contains ("BadWindow") || outcome.output.contains ("BadDrawable"));
    return outcome;
}

juce::String xdisplay::run (const juce::StringArray& command)
{
    return runHelper (command).output;
}

juce::StringArray xdisplay::findWindows (const juce::String& titleRegex)
{
    // A busy machine slows each walk of the tree down, and a slow walk meets more windows that go:
    // the search is given time, not a number of tries.
    const auto end = juce::Time::getMillisecondCounter() + kSearchPatienceMs;

    do
    {
        if (auto ids = searchOnce (titleRegex))
            return *ids;

        juce::Thread::sleep (20);
    } while (juce::Time::getMillisecondCounter() < end);

    ADD_FAILURE() << "every search for a window titled " << titleRegex << " was cut short";
    return {};
}

bool xdisplay::waitForWindow (const juce::String& titleRegex, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    do
    {
        if (auto ids = searchOnce (titleRegex); ids.has_value() && ! ids->isEmpty())
            return true;

        juce::Thread::sleep (50);
    } while (juce::Time::getMillisecondCounter() < end);

    return false;
}

bool xdisplay::waitForNoWindow (const juce::String& titleRegex, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    do
    {
        // A search cut short says nothing about this window: only a whole one that found none counts.
        if (auto ids = searchOnce (titleRegex); ids.has_value() && ids->isEmpty())
            return true;

        juce::Thread::sleep (50);
    } while (juce::Time::getMillisecondCounter() < end);

    return false;
}

bool xdisplay::windowExists (const juce::String& windowId)
{
    return runHelper ({ "xwininfo", "-id", windowId }).succeeded();
}

juce::String xdisplay::windowTitle (const juce::String& windowId)
{
    const auto outcome = runHelper ({ "xdotool", "getwindowname", windowId });
    return outcome.succeeded() ? outcome.output.trimEnd() : juce::String();
}

juce::Rectangle<int> xdisplay::windowGeometry (const juce::String& windowId)
{
    // "Window 2097163\n  Position: 383,280 (screen: 0)\n  Geometry: 514x464"
    const auto outcome = runHelper ({ "xdotool", "getwindowgeometry", windowId });

    if (! outcome.succeeded())
        return {};

    const auto& text = outcome.output;
    const auto position = text.fromFirstOccurrenceOf ("Position:", false, false).trim().upToFirstOccurrenceOf (" ", false, false);
    const auto size = text.fromFirstOccurrenceOf ("Geometry:", false, false).trim().upToFirstOccurrenceOf ("\n", false, false);

    return { position.upToFirstOccurrenceOf (",", false, false).getIntValue(),
             position.fromFirstOccurrenceOf (",", false, false).getIntValue(),
             size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
             size.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
}

bool xdisplay::waitUntilStill (const juce::String& windowId, int stillMs, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto last = windowGeometry (windowId);
    auto stillSince = juce::Time::getMillisecondCounter();

    while (! last.isEmpty() && juce::Time::getMillisecondCounter() < end)
    {
        juce::Thread::sleep (50);
        const auto now = windowGeometry (windowId);

        if (now != last)
        {
            last = now;
            stillSince = juce::Time::getMillisecondCounter();
        }
        else if (juce::Time::getMillisecondCounter() - stillSince >= (juce::uint32) stillMs)
        {
            return true;
        }
    }

    return false;
}

juce::String xdisplay::windowProperties (const juce::String& windowId)
{
    const auto outcome = runHelper ({ "xprop", "-id", windowId });
    return outcome.succeeded() ? outcome.output : juce::String();
}

bool xdisplay::sendKeys (const juce::String& windowId, const juce::String& keys)
{
    // Activation can fail for a window that is still there (another took the focus back before the
    // wait ended); the keys go anyway then, as they would from a person who did not look.
    if (! runHelper ({ "xdotool", "windowactivate", "--sync", windowId }).succeeded() && ! windowExists (windowId))
        return false;

    return runHelper ({ "xdotool", "key", "--clearmodifiers", keys }).succeeded();
}

bool xdisplay::click (const juce::String& windowId, int x, int y)
{
    if (! runHelper ({ "xdotool", "windowactivate", "--sync", windowId }).succeeded() && ! windowExists (windowId))
        return false;

    return runHelper ({ "xdotool", "mousemove", "--window", windowId, juce::String (x), juce::String (y), "click", "1" }).succeeded();
}

bool xdisplay::screenshot (const juce::File& png)
{
    png.getParentDirectory().createDirectory();
    runHelper ({ "import", "-window", "root", png.getFullPathName() });
    return png.existsAsFile();
}

//==============================================================================
RunningProgram::RunningProgram (const juce::StringArray& command)
    : pid (spawnChild (command, -1))
{
    // As a shell says of a command it could not run: a program that never started did not succeed.
    if (pid <= 0)
        status = 127;
}

RunningProgram::~RunningProgram()
{
    kill();
}

bool RunningProgram::isRunning()
{
    return reap (false);
}

bool RunningProgram::waitForExit (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (reap (false))
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}

juce::uint32 RunningProgram::exitCode()
{
    reap (false);
    return (juce::uint32) status;
}

void RunningProgram::signal (int signalNumber)
{
    if (reap (false))
        ::kill (pid, signalNumber);
}

void RunningProgram::kill()
{
    if (reap (false))
    {
        ::kill (pid, SIGKILL);
        reap (true);
    }
}

bool RunningProgram::reap (bool wait)
{
    if (pid <= 0)
        return false;

    int waitStatus = 0;
    const auto result = waitpid (pid, &waitStatus, wait ? 0 : WNOHANG);

    if (result == 0 || (result < 0 && errno == EINTR))
        return true;

    if (result == pid)
        status = WIFEXITED (waitStatus) ? WEXITSTATUS (waitStatus) : 128 + WTERMSIG (waitStatus);

    pid = 0;
    return false;
}

} // namespace zentor::testing
