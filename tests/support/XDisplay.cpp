#include "XDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include <dlfcn.h>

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
    juce::StringArray bounded { "timeout", "-k", "5", juce::String (timeoutSeconds) };
    bounded.addArray (command);

    Outcome outcome;
    juce::ChildProcess process;

    if (! process.start (bounded, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return outcome;

    outcome.output = process.readAllProcessOutput();

    // Its output is closed: it has ended, or is about to.
    if (process.waitForProcessToFinish (10000))
        outcome.exitCode = (int) process.getExitCode();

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
{
    process.start (command, 0);
}

RunningProgram::~RunningProgram()
{
    kill();
}

bool RunningProgram::isRunning() const
{
    return process.isRunning();
}

bool RunningProgram::waitForExit (int timeoutMs)
{
    return process.waitForProcessToFinish (timeoutMs);
}

juce::uint32 RunningProgram::exitCode()
{
    return process.getExitCode();
}

void RunningProgram::kill()
{
    if (process.isRunning())
        process.kill();
}

} // namespace zentor::testing
