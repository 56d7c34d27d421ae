#include "app/DisplayCheck.h"

#include <gtest/gtest.h>

// The display check through X libraries given by name, on the display this suite runs on: a library
// that cannot be loaded is named in the failure, with the loader's reason, before any display is tried.

TEST (DisplayCheck, NamesEachXLibraryThatCannotBeLoaded)
{
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    ASSERT_TRUE (display.isNotEmpty()) << "the GUI suites run on a display";

    struct Case
    {
        const char* what;
        juce::StringArray libraries;
        juce::StringArray named; // in the failure; none: the check passes
    };

    const Case cases[] = {
        { "the library JUCE needs", zentor::xLibrariesForTheDisplay(), {} },
        { "one library that is nowhere", { "libTarvexK7Absent.so.0" }, { "libTarvexK7Absent.so.0" } },
        { "two missing beside one that loads",
          { "libTarvexK7Absent.so.0", "libX11.so.6", "libTarvexK7Gone.so.3" },
          { "libTarvexK7Absent.so.0", "libTarvexK7Gone.so.3" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = zentor::checkDisplay (c.libraries);

        if (c.named.isEmpty())
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            continue;
        }

        ASSERT_TRUE (result.failed());
        const auto message = result.getErrorMessage();
        EXPECT_TRUE (message.startsWith ("cannot open the display \"" + display + "\" without the X librar")) << message;

        for (const auto& library : c.named)
            EXPECT_TRUE (message.contains (library + " (" + library + ": cannot open shared object file")) << message;

        EXPECT_FALSE (message.contains ("libX11")) << "a library that loads is not named: " << message;
    }
}
