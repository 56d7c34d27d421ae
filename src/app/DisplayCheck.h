#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentor
{

/** The exit code of a window program that found no display to open. */
inline constexpr int kNoDisplayExitCode = 1;

/** Whether the program has a screen to put its windows on. On Linux that is the X display that
    DISPLAY names: without one JUCE has no screen to centre a window on and no peer to give it, and
    a window would crash the program. The failure names the display, or says that none is set.
    Call it on the message thread, before the first window is made. */
juce::Result checkDisplay();

/** The line a window program prints on its standard error when `checkDisplay` failed: its name,
    the failure, and that the command line needs no display. */
juce::String noDisplayMessage (const juce::String& programName, const juce::Result& failure);

} // namespace zentor
