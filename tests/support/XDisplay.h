#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zentor::testing
{

/** Sees and drives the X display from outside, as a person at the screen would: windows found by
    their titles, real key and mouse events (xdotool). */
namespace xdisplay
{
    /** Visible windows whose title matches the regular expression. */
    juce::StringArray findWindows (const juce::String& titleRegex);

    /** Waits until such a window is visible (true) or `timeoutMs` has passed (false). */
    bool waitForWindow (const juce::String& titleRegex, int timeoutMs = 20000);

    /** Waits until no such window is visible. */
    bool waitForNoWindow (const juce::String& titleRegex, int timeoutMs = 20000);

    juce::String windowTitle (const juce::String& windowId);

    /** Position and size of a window's client area on the screen. */
    juce::Rectangle<int> windowGeometry (const juce::String& windowId);

    /** The window manager's view of a window (xprop output: _NET_WM_ALLOWED_ACTIONS, WM_NORMAL_HINTS...). */
    juce::String windowProperties (const juce::String& windowId);

    /** Activates the window and sends it keys, e.g. "Return", "shift+Escape", "F1". */
    void sendKeys (const juce::String& windowId, const juce::String& keys);

    /** Clicks at a position inside the window's client area. */
    void click (const juce::String& windowId, int x, int y);

    /** Saves a PNG of the whole screen. */
    bool screenshot (const juce::File& png);

    /** Runs a command and returns its standard output. */
    juce::String run (const juce::StringArray& command);
}

/** A program started for a test; killed when the object goes if it is still running. */
class RunningProgram
{
public:
    explicit RunningProgram (const juce::StringArray& command);
    ~RunningProgram();

    bool isRunning() const;

    /** Waits for the program to end; false if it still runs after `timeoutMs`. */
    bool waitForExit (int timeoutMs = 20000);
    juce::uint32 exitCode();

private:
    juce::ChildProcess process;

    JUCE_DECLARE_NON_COPYABLE (RunningProgram)
};

} // namespace zentor::testing
