#include "DisplayCheck.h"

namespace zentor
{

juce::Result checkDisplay()
{
    juce::String name;

#if JUCE_LINUX || JUCE_BSD
    // Without DISPLAY, JUCE would try ":0.0": a program started over ssh would put its window on
    // the computer's own screen, where nobody at the ssh session sees it.
    name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

    if (name.isEmpty())
        return juce::Result::fail ("no display to open (DISPLAY is not set)");
#endif

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return juce::Result::fail (name.isEmpty() ? juce::String ("cannot open the display")
                                                  : "cannot open the display \"" + name + "\"");

    return juce::Result::ok();
}

juce::String noDisplayMessage (const juce::String& programName, const juce::Result& failure)
{
    return programName + ": " + failure.getErrorMessage()
        + "; the upgrader is a desktop program and needs one (the command line tarvexk7-upgrade works without).";
}

} // namespace zentor
