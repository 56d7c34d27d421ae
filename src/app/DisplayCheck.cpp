#include "DisplayCheck.h"

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace zentor
{

namespace
{

/** Each of `names` that cannot be loaded, followed by the loader's reason in parentheses. */
juce::StringArray unloadableLibraries (const juce::StringArray& names)
{
    juce::StringArray unloadable;

#if JUCE_LINUX || JUCE_BSD
    for (const auto& name : names)
    {
        // Loaded as JUCE loads it: a library that loads here loads there.
        if (auto* library = ::dlopen (name.toRawUTF8(), RTLD_LOCAL | RTLD_NOW))
            ::dlclose (library);
        else
            unloadable.add (name + " (" + juce::String::fromUTF8 (::dlerror()) + ")");
    }
#else
    juce::ignoreUnused (names);
#endif

    return unloadable;
}

} // namespace

juce::StringArray xLibrariesForTheDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    // The name juce_linux_X11_Symbols.h loads; JUCE gives up on X when it cannot.
    return { "libX11.so.6" };
#else
    return {};
#endif
}

juce::Result checkDisplay (const juce::StringArray& xLibraries)
{
    juce::String name;

#if JUCE_LINUX || JUCE_BSD
    // Without DISPLAY, JUCE would try ":0.0": a program started over ssh would put its window on
    // the computer's own screen, where nobody at the ssh session sees it.
    name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});

    if (name.isEmpty())
        return juce::Result::fail ("no display to open (DISPLAY is not set)");
#endif

    const auto display = name.isEmpty() ? juce::String ("the display") : "the display \"" + name + "\"";

    // JUCE would say no more than that there is no display.
    if (const auto unloadable = unloadableLibraries (xLibraries); ! unloadable.isEmpty())
        return juce::Result::fail ("cannot open " + display + " without the X "
                                   + (unloadable.size() == 1 ? "library " : "libraries ") + unloadable.joinIntoString (", "));

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return juce::Result::fail ("cannot open " + display);

    return juce::Result::ok();
}

juce::Result checkDisplay()
{
    return checkDisplay (xLibrariesForTheDisplay());
}

juce::String noDisplayMessage (const juce::String& programName, const juce::Result& failure)
{
    return programName + ": " + failure.getErrorMessage()
        + "; the upgrader is a desktop program and needs one (the command line tarvexk7-upgrade works without).";
}

} // namespace zentor
