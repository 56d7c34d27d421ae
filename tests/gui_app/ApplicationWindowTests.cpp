#include "SourceFolder.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

using namespace zentor::testing;

// The real executable, on the test display, driven from outside with real key events.

namespace
{

const juce::String kWarningTitle { "^TarvexK7 \\(Kestrin Vale\\) Upgrader About To Start$" };
const juce::String kMainTitle { "^TarvexK7 \\(Kestrin Vale\\) Upgrader V1\\.11$" };
const juce::String kAboutTitle { "TarvexK7 \\(Kestrin Vale\\) Upgrader.*V1\\.11  Build 38" };

juce::String onlyWindow (const juce::String& titleRegex)
{
    const auto ids = xdisplay::findWindows (titleRegex);
    return ids.isEmpty() ? juce::String() : ids[0];
}

/** The icon a window gives the window manager (_NET_WM_ICON: width, height, then one ARGB value
    per pixel, row by row), as numbers; empty while the window has none. */
juce::Array<juce::int64> windowIcon (const juce::String& window)
{
    const auto outcome = xdisplay::runHelper ({ "xprop", "-id", window, "-len", "1000000", "-notype", "-f", "_NET_WM_ICON", "32c",
                                                "=$0+\n", "_NET_WM_ICON" });
    const auto values = outcome.output.fromFirstOccurrenceOf ("_NET_WM_ICON=", false, false).upToFirstOccurrenceOf ("\n", false, false);
    juce::Array<juce::int64> numbers;

    if (! outcome.succeeded() || values.isEmpty())
        return numbers;

    for (const auto& value : juce::StringArray::fromTokens (values, ",", {}))
        numbers.add (value.trim().getLargeIntValue());

    return numbers;
}

/** The application's icon as resources/icon-256.png holds it, in _NET_WM_ICON's layout. */
juce::Array<juce::int64> iconFromResources()
{
    const auto image = juce::ImageFileFormat::loadFrom (sourceFile ("resources/icon-256.png"));
    juce::Array<juce::int64> numbers;

    if (! image.isValid())
        return numbers;

    numbers.add (image.getWidth());
    numbers.add (image.getHeight());

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            numbers.add (image.getPixelAt (x, y).getARGB());

    return numbers;
}

struct ApplicationWindow : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            << "these tests need an X display: run them through `make test`";
        ASSERT_TRUE (xdisplay::waitForNoWindow (kMainTitle, 10000)) << "an earlier instance is still on screen";
    }

    /** Starts the app and accepts its warning; returns the main window. */
    juce::String startAndAccept (RunningProgram& app)
    {
        EXPECT_TRUE (xdisplay::waitForWindow (kWarningTitle));
        xdisplay::sendKeys (onlyWindow (kWarningTitle), "Return");
        EXPECT_TRUE (xdisplay::waitForWindow (kMainTitle));
        EXPECT_TRUE (app.isRunning());
        return onlyWindow (kMainTitle);
    }

    /** A click on Connect gives that button the keyboard focus. With no MIDI port on this machine,
        the step counts its five attempts in the title and then opens the device dialog, which is
        escaped. Returns the main window, now titled "Firmware Upgrade". */
    juce::String focusConnect (const juce::String& window)
    {
        xdisplay::click (window, 60, 102);
        EXPECT_TRUE (xdisplay::waitForWindow ("^Choose Your Zentor Device$"));
        EXPECT_FALSE (xdisplay::findWindows ("^Firmware Upgrade: \\(5\\)$").isEmpty());
        xdisplay::sendKeys (onlyWindow ("^Choose Your Zentor Device$"), "Escape");
        EXPECT_TRUE (xdisplay::waitForWindow ("^Firmware Upgrade$"));
        return onlyWindow ("^Firmware Upgrade$");
    }
};

} // namespace

TEST_F (ApplicationWindow, WarningComesFirstAndDecliningQuitsWithoutAWindow)
{
    RunningProgram app (juce::StringArray { upgraderProgram() });

    ASSERT_TRUE (xdisplay::waitForWindow (kWarningTitle));
    EXPECT_TRUE (xdisplay::findWindows (kMainTitle).isEmpty()) << "the main window must wait for the warning";

    xdisplay::sendKeys (onlyWindow (kWarningTitle), "Escape");

    ASSERT_TRUE (app.waitForExit());
    EXPECT_EQ (app.exitCode(), 0u);
    EXPECT_TRUE (xdisplay::findWindows (kMainTitle).isEmpty());
}

TEST_F (ApplicationWindow, AcceptedWarningShowsAFixedSizeWindowWithOnlyAClose)
{
    RunningProgram app (juce::StringArray { upgraderProgram() });
    const auto window = startAndAccept (app);
    ASSERT_TRUE (window.isNotEmpty());

    EXPECT_EQ (xdisplay::windowTitle (window), "TarvexK7 (Kestrin Vale) Upgrader V1.11");

    const auto geometry = xdisplay::windowGeometry (window);
    EXPECT_EQ (geometry.getWidth(), 514);
    EXPECT_EQ (geometry.getHeight(), 464);

    // The window asks the window manager for a title bar with a close box only (Motif hints:
    // functions move + close, decorations border + title + menu), and the manager offers no
    // resizing or maximising.
    const auto properties = xdisplay::windowProperties (window);
    EXPECT_TRUE (properties.contains ("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a")) << properties;
    EXPECT_FALSE (properties.contains ("_NET_WM_ACTION_MAXIMIZE")) << properties;
    EXPECT_FALSE (properties.contains ("_NET_WM_ACTION_RESIZE")) << properties;
    EXPECT_TRUE (properties.contains ("_NET_WM_ACTION_CLOSE")) << properties;

    // A second start hands over to the running one and shows nothing.
    RunningProgram second (juce::StringArray { upgraderProgram() });
    ASSERT_TRUE (second.waitForExit());
    EXPECT_TRUE (xdisplay::findWindows (kWarningTitle).isEmpty());
    EXPECT_EQ (xdisplay::findWindows (kMainTitle).size(), 1);
    EXPECT_EQ (xdisplay::windowTitle (window), "TarvexK7 (Kestrin Vale) Upgrader V1.11");

    xdisplay::sendKeys (window, "Escape");
    ASSERT_TRUE (app.waitForExit());
    EXPECT_EQ (app.exitCode(), 0u);
}

TEST_F (ApplicationWindow, TheWindowCarriesTheApplicationIcon)
{
    const auto expected = iconFromResources();
    ASSERT_EQ (expected.size(), 2 + 256 * 256) << "resources/icon-256.png could not be read";

    RunningProgram app (juce::StringArray { upgraderProgram() });
    const auto window = startAndAccept (app);
    ASSERT_TRUE (window.isNotEmpty());

    // The window is mapped as its peer is made; the icon follows within the same call.
    auto icon = windowIcon (window);

    for (int attempt = 0; icon.isEmpty() && attempt < 50 && xdisplay::windowExists (window); ++attempt)
    {
        juce::Thread::sleep (100);
        icon = windowIcon (window);
    }

    ASSERT_EQ (icon.size(), expected.size()) << "_NET_WM_ICON holds " << icon.size() << " numbers";
    EXPECT_EQ (icon[0], 256);
    EXPECT_EQ (icon[1], 256);
    int differentPixels = 0;

    for (int i = 2; i < icon.size(); ++i)
        differentPixels += icon[i] != expected[i] ? 1 : 0;

    EXPECT_EQ (differentPixels, 0) << "the window's icon is not resources/icon-256.png";

    xdisplay::sendKeys (window, "Escape");
    ASSERT_TRUE (app.waitForExit());
    EXPECT_EQ (app.exitCode(), 0u);
}

TEST_F (ApplicationWindow, F1AndEscapeWorkWhileAWizardButtonHasTheFocus)
{
    RunningProgram app (juce::StringArray { upgraderProgram() });
    const auto window = startAndAccept (app);
    ASSERT_TRUE (window.isNotEmpty());

    const auto wizardWindow = focusConnect (window);
    ASSERT_TRUE (wizardWindow.isNotEmpty());

    // The focused button passes F1 on: the about box.
    xdisplay::sendKeys (wizardWindow, "F1");
    ASSERT_TRUE (xdisplay::waitForWindow (kAboutTitle));
    xdisplay::sendKeys (onlyWindow (kAboutTitle), "Return");
    ASSERT_TRUE (xdisplay::waitForNoWindow (kAboutTitle));
    EXPECT_TRUE (app.isRunning());

    // Modifiers are not looked at: Shift+Escape quits like Escape.
    xdisplay::sendKeys (wizardWindow, "shift+Escape");
    ASSERT_TRUE (app.waitForExit());
    EXPECT_EQ (app.exitCode(), 0u);
}

TEST_F (ApplicationWindow, CloseButtonQuits)
{
    RunningProgram app (juce::StringArray { upgraderProgram() });
    const auto window = startAndAccept (app);
    ASSERT_TRUE (window.isNotEmpty());

    xdisplay::run ({ "wmctrl", "-i", "-c", window }); // what the title bar's close box asks for
    ASSERT_TRUE (app.waitForExit());
    EXPECT_EQ (app.exitCode(), 0u);
}

TEST_F (ApplicationWindow, TheTKeyTogglesDebugModeWhateverItsCase)
{
    RunningProgram app (juce::StringArray { upgraderProgram() });
    const auto window = startAndAccept (app);
    ASSERT_TRUE (window.isNotEmpty());

    // The wizard hears keys while one of its buttons has the focus.
    const auto wizardWindow = focusConnect (window);
    ASSERT_TRUE (wizardWindow.isNotEmpty());

    // Real key events as X delivers them, each pressed once: a plain t, then a shifted one.
    xdisplay::sendKeys (wizardWindow, "t");
    EXPECT_TRUE (xdisplay::waitForWindow ("^Firmware Upgrade\\.$")) << "a plain t switches debug mode on";
    xdisplay::sendKeys (wizardWindow, "shift+t");
    EXPECT_TRUE (xdisplay::waitForWindow ("^Firmware Upgrade$")) << "a shifted T switches it off again";

    xdisplay::sendKeys (wizardWindow, "Escape");
    ASSERT_TRUE (app.waitForExit());
    EXPECT_EQ (app.exitCode(), 0u);
}
