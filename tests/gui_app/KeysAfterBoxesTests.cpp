#include "SourceFolder.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

using namespace zentor::testing;

// After every box the window can show without a controller, a person goes on typing: a letter, the
// debug key, Tab, then Escape. The real executable, real X key events; each sequence from a fresh
// window. The program must live through every key and quit on the Escape with exit 0.

namespace
{

const juce::String kWarningTitle { "^TarvexK7 \\(Kestrin Vale\\) Upgrader About To Start$" };
const juce::String kMainTitle { "^TarvexK7 \\(Kestrin Vale\\) Upgrader V1\\.11$" };
const juce::String kAboutTitle { "TarvexK7 \\(Kestrin Vale\\) Upgrader.*V1\\.11  Build 38" };
const juce::String kDeviceDialog { "^Choose Your Zentor Device$" };
const juce::String kMessageBox { "^Firmware Upgrade$" };
const juce::String kAfterConnect { "^Firmware Upgrade: \\(5\\)$" };

/** Connect's centre in the main window. */
constexpr int kConnectX = 60, kConnectY = 102;

/** The device dialog's Connect button, in its 300 x 200 content. */
constexpr int kDialogConfirmX = 140, kDialogConfirmY = 175;

enum class Box
{
    aboutWithNothingFocused, // F1 right after the warning: the window itself has the focus
    aboutWithAButtonFocused, // F1 after a click on Connect (and its dialog escaped)
    deviceDialogCancelled,   // the dialog Connect opens, escaped
    notUpgradableMessage     // the dialog confirmed with nothing chosen: "This device is not able..."
};

struct Sequence
{
    const char* name;
    Box box;

    /** Whether a wizard button had the focus when the box opened: then t toggles debug mode. */
    bool buttonFocused;
};

const Sequence kSequences[] {
    { "AboutBoxWithNothingFocused", Box::aboutWithNothingFocused, false },
    { "AboutBoxWithConnectFocused", Box::aboutWithAButtonFocused, true },
    { "DeviceDialogCancelled", Box::deviceDialogCancelled, true },
    { "NotUpgradableMessageBox", Box::notUpgradableMessage, true },
};

void PrintTo (const Sequence& sequence, std::ostream* out)
{
    *out << sequence.name;
}

juce::String lastWindow (const juce::String& titleRegex)
{
    const auto ids = xdisplay::findWindows (titleRegex);
    return ids.isEmpty() ? juce::String() : ids[ids.size() - 1];
}

/** Waits for the box, then closes it with `key`. */
void closeBox (const juce::String& titleRegex, const juce::String& key)
{
    ASSERT_TRUE (xdisplay::waitForWindow (titleRegex)) << titleRegex;
    const auto box = lastWindow (titleRegex);
    ASSERT_TRUE (xdisplay::waitUntilStill (box));
    ASSERT_TRUE (xdisplay::sendKeys (box, key));
    ASSERT_TRUE (xdisplay::waitForNoWindow (titleRegex)) << titleRegex << " stayed open";
}

/** A click on Connect: with no MIDI port on this machine, the step counts five attempts in the
    title, then opens the device dialog. */
void clickConnect (const juce::String& window)
{
    ASSERT_TRUE (xdisplay::click (window, kConnectX, kConnectY));
    ASSERT_TRUE (xdisplay::waitForWindow (kDeviceDialog));
}

/** Sends a key to the program's window and gives the program time to do whatever it does with it. */
void typeInto (RunningProgram& app, const juce::String& window, const juce::String& key)
{
    ASSERT_TRUE (xdisplay::sendKeys (window, key)) << key;

    // A key that sent the program into a loop ends it within seconds; one that did no harm leaves
    // it answering the display, which the next key's window activation shows.
    juce::Thread::sleep (1500);
    ASSERT_TRUE (app.isRunning()) << "the program died after " << key << " (status " << (int) app.exitCode() << ")";
}

/** The title the window has while no debug mode is on; "." is added while it is on. */
juce::String titleBeforeT (Box box)
{
    return box == Box::aboutWithNothingFocused ? juce::String ("TarvexK7 (Kestrin Vale) Upgrader V1.11")
        : box == Box::notUpgradableMessage     ? juce::String ("Firmware Upgrade: (5)")
                                               : juce::String ("Firmware Upgrade");
}

struct KeysAfterBoxes : public ::testing::TestWithParam<Sequence>
{
    void SetUp() override
    {
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            << "these tests need an X display: run them through `make test`";
        ASSERT_TRUE (xdisplay::waitForNoWindow (kMainTitle, 10000)) << "an earlier instance is still on screen";
    }

    /** Shows the sequence's box and closes it, as a person would. */
    void showAndCloseTheBox (const juce::String& window)
    {
        switch (GetParam().box)
        {
            case Box::aboutWithNothingFocused:
                ASSERT_TRUE (xdisplay::sendKeys (window, "F1"));
                closeBox (kAboutTitle, "Return");
                break;

            case Box::aboutWithAButtonFocused:
                clickConnect (window);
                closeBox (kDeviceDialog, "Escape");
                ASSERT_TRUE (xdisplay::sendKeys (window, "F1"));
                closeBox (kAboutTitle, "Return");
                break;

            case Box::deviceDialogCancelled:
                clickConnect (window);
                closeBox (kDeviceDialog, "Escape");
                break;

            case Box::notUpgradableMessage:
            {
                clickConnect (window);
                const auto dialog = lastWindow (kDeviceDialog);
                ASSERT_TRUE (xdisplay::waitUntilStill (dialog));
                const auto size = xdisplay::windowGeometry (dialog);
                const auto side = juce::jmax (0, (size.getWidth() - 300) / 2);
                const auto top = juce::jmax (0, size.getHeight() - 200 - side);
                ASSERT_TRUE (xdisplay::click (dialog, side + kDialogConfirmX, top + kDialogConfirmY));
                ASSERT_TRUE (xdisplay::waitForWindow (kMessageBox));
                closeBox (kMessageBox, "Return");
                break;
            }
        }
    }
};

} // namespace

TEST_P (KeysAfterBoxes, EveryKeyIsLivedThroughAndEscapeQuits)
{
    const auto& sequence = GetParam();
    RunningProgram app (juce::StringArray { upgraderProgram() });

    ASSERT_TRUE (xdisplay::waitForWindow (kWarningTitle));
    ASSERT_TRUE (xdisplay::sendKeys (lastWindow (kWarningTitle), "Return"));
    ASSERT_TRUE (xdisplay::waitForWindow (kMainTitle));
    const auto window = lastWindow (kMainTitle);
    ASSERT_TRUE (xdisplay::waitUntilStill (window));

    showAndCloseTheBox (window);
    ASSERT_TRUE (app.isRunning());
    const auto before = titleBeforeT (sequence.box);
    EXPECT_EQ (xdisplay::windowTitle (window), before);

    typeInto (app, window, "x");
    EXPECT_EQ (xdisplay::windowTitle (window), before) << "a plain letter does nothing";

    typeInto (app, window, "t");

    if (sequence.buttonFocused)
        EXPECT_EQ (xdisplay::windowTitle (window), "Firmware Upgrade.") << "t toggles debug mode once";
    else
        EXPECT_EQ (xdisplay::windowTitle (window), before) << "with nothing focused, t reaches no wizard button";

    // With Connect focused, Tab finds no other enabled button and leaves the focus there.
    typeInto (app, window, "Tab");
    const auto beforeReturn = xdisplay::windowTitle (window);

    if (sequence.buttonFocused)
    {
        // Return clicks the focused Connect, which opens the device dialog again.
        ASSERT_TRUE (xdisplay::sendKeys (window, "Return"));
        ASSERT_TRUE (xdisplay::waitForWindow (kDeviceDialog)) << "Return with Connect focused clicks it";
        closeBox (kDeviceDialog, "Escape");
    }
    else
    {
        // With no button focused, Return starts nothing: Connect would count its attempts in the title.
        typeInto (app, window, "Return");
        juce::Thread::sleep (1000);
        EXPECT_EQ (xdisplay::windowTitle (window), beforeReturn);
        EXPECT_TRUE (xdisplay::findWindows (kDeviceDialog).isEmpty());
    }

    ASSERT_TRUE (app.isRunning()) << "the program died (status " << (int) app.exitCode() << ")";
    ASSERT_TRUE (xdisplay::sendKeys (window, "Escape"));
    ASSERT_TRUE (app.waitForExit());
    EXPECT_EQ (app.exitCode(), 0u);
}

INSTANTIATE_TEST_SUITE_P (EveryBox, KeysAfterBoxes, ::testing::ValuesIn (kSequences), [] (const auto& row)
                          { return std::string (row.param.name); });
