#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zentor::testing
{

/** Sees and drives the X display from outside, as a person at the screen would: windows found by
    their titles, real key and mouse events (xdotool).

    Other programs' windows come and go at any moment, and on a busy machine a window listed a
    moment ago may be gone when it is looked at. Every helper here takes that as "the window is
    gone" or looks again; none of them lets it end the test process. */
namespace xdisplay
{
/** Visible windows whose title matches the regular expression. A search that meets a window
    being destroyed is repeated, so an empty answer means that there is no such window. */
juce::StringArray findWindows (const juce::String& titleRegex);

/** Waits until such a window is visible (true) or `timeoutMs` has passed (false). */
bool waitForWindow (const juce::String& titleRegex, int timeoutMs = 20000);

/** Waits until no such window is visible. */
bool waitForNoWindow (const juce::String& titleRegex, int timeoutMs = 20000);

/** False once the window has been destroyed. */
bool windowExists (const juce::String& windowId);

/** Waits until the window manager has placed the window: its position and size unchanged for
    `stillMs`. False if the window went away or still moved after `timeoutMs`. */
bool waitUntilStill (const juce::String& windowId, int stillMs = 300, int timeoutMs = 20000);

/** The window's title; empty if the window is gone. */
juce::String windowTitle (const juce::String& windowId);

/** Position and size of a window's client area on the screen; empty if the window is gone. */
juce::Rectangle<int> windowGeometry (const juce::String& windowId);

/** The window manager's view of a window (xprop output: _NET_WM_ALLOWED_ACTIONS, WM_NORMAL_HINTS...);
    empty if the window is gone. */
juce::String windowProperties (const juce::String& windowId);

/** Activates the window and sends it keys, e.g. "Return", "shift+Escape", "F1". False, with
    nothing sent, if the window could not be activated (it went away, say): keys sent anyway
    would land in whichever window has the focus. */
bool sendKeys (const juce::String& windowId, const juce::String& keys);

/** Clicks at a position inside the window's client area; false, without a click, if the
    window could not be activated. */
bool click (const juce::String& windowId, int x, int y);

/** Saves a PNG of the whole screen. */
bool screenshot (const juce::File& png);

/** How a helper program ended. */
struct Outcome
{
    juce::String output;         // standard output and error, in the order written
    int exitCode = -1;           // -1: not started; 124: it hung and was stopped; 128 + n: signal n
    bool windowWentAway = false; // it died of an X error about a window that no longer exists

    bool succeeded() const { return exitCode == 0 && ! windowWentAway; }
};

/** Runs a helper program to its end; one that hangs is stopped after `timeoutSeconds`. */
Outcome runHelper (const juce::StringArray& command, int timeoutSeconds = 30);

/** Runs a command and returns its standard output (and error). */
juce::String run (const juce::StringArray& command);

/** Makes X errors in this process non-fatal. Xlib's default handler prints the error and calls
    exit(), which ends a test executable without a word from GoogleTest; JUCE installs a
    handler of its own only in applications, not in test executables. Errors are logged and
    noted instead, and the tests go on to pass or fail on what they check. Called before main()
    by every executable that includes this header; calling it again does nothing. */
bool tolerateVanishingWindows();

/** The X errors that this process has met and let pass, one line each, such as
    "BadWindow (invalid Window parameter) in X_QueryTree (request 15) on 0x400004". */
juce::StringArray toleratedXErrors();
} // namespace xdisplay

namespace detail
{
inline const bool xErrorsTolerated = xdisplay::tolerateVanishingWindows();
}

/** A program started for a test; killed when the object goes if it is still running. */
class RunningProgram
{
public:
    explicit RunningProgram (const juce::StringArray& command);
    ~RunningProgram();

    bool isRunning();

    /** Waits for the program to end; false if it still runs after `timeoutMs`. */
    bool waitForExit (int timeoutMs = 20000);
    /** Its exit status, 128 + the signal that ended it, or 127 if it could not be started; 0
        while it runs. */
    juce::uint32 exitCode();

    /** Kills the program now. */
    void kill();

    /** Sends it a signal (SIGTERM, say) while it runs. */
    void signal (int signalNumber);

private:
    /** True while the program runs; notes its status once it has ended. */
    bool reap (bool wait);

    int pid = 0;
    int status = 0;

    JUCE_DECLARE_NON_COPYABLE (RunningProgram)
};

} // namespace zentor::testing
