#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentor
{

/** The exit code of a window program that found no display to open. */
inline constexpr int kNoDisplayExitCode = 1;

/** The X libraries without which JUCE opens no display, by the names JUCE loads them under at run
    time (dlopen). The program is not linked with them, so the system's loader never says that one
    is missing. (JUCE loads libXext, libXcursor, libXinerama and libXrandr too, but shows windows
    without them.) Empty where windows need no X. */
juce::StringArray xLibrariesForTheDisplay();

/** Whether the program has a screen to put its windows on. On Linux that is the X display that
    DISPLAY names, reached through `xLibraries`: without one JUCE has no screen to centre a window on
    and no peer to give it, and a window would crash the program. The failure names the display, or
    says that none is set, and names each of `xLibraries` that cannot be loaded, with the reason.
    Call it on the message thread, before the first window is made. */
juce::Result checkDisplay (const juce::StringArray& xLibraries);

/** `checkDisplay` through the X libraries JUCE needs (xLibrariesForTheDisplay). */
juce::Result checkDisplay();

/** The line a window program prints on its standard error when `checkDisplay` failed: its name,
    the failure, and that the command line needs no display. */
juce::String noDisplayMessage (const juce::String& programName, const juce::Result& failure);

} // namespace zentor
