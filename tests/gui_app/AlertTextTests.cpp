#include "app/FirmwareUpgraderApp.h"
#include "support/TestPlatform.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

using namespace zentor;
using namespace zentor::testing;

// The start-up warning and the about box as the framework really shows them on the display: their
// texts are read from the open alert window itself, which is then closed with a real key press.

namespace
{

/** Waits, inside the alert's own modal loop, for the alert window titled `title` to be on screen
    (found there by `titleRegex`); notes what it says and presses `key` on it. */
class AlertReader final : private juce::Timer
{
public:
    AlertReader (juce::String titleToFind, juce::String titleRegexToUse, juce::String keyToPress)
        : title (std::move (titleToFind)), titleRegex (std::move (titleRegexToUse)), key (std::move (keyToPress))
    {
        startTimer (50);
    }

    ~AlertReader() override { stopTimer(); }

    bool seen = false;
    juce::String shownTitle;
    juce::String description;

private:
    void timerCallback() override
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

        if (alert == nullptr || alert->getName() != title || ! alert->isShowing())
            return;

        const auto onScreen = xdisplay::findWindows (titleRegex);

        if (onScreen.isEmpty())
            return;

        stopTimer();
        seen = true;
        shownTitle = xdisplay::windowTitle (onScreen[0]);
        description = alert->getDescription();
        xdisplay::sendKeys (onScreen[0], key);
    }

    const juce::String title;
    const juce::String titleRegex;
    const juce::String key;
};

} // namespace

TEST (Alerts, TheStartupWarningSaysWhatItMustAndReturnAcceptsIt)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()) << "run through `make test`";

    const auto title = startupWarningTitle();
    ASSERT_EQ (title, "TarvexK7 (Kestrin Vale) Upgrader About To Start");

    AlertReader reader (title, "About To Start$", "Return");
    const auto accepted = showStartupWarning (systemPrompts());

    ASSERT_TRUE (reader.seen);
    EXPECT_TRUE (accepted);
    EXPECT_EQ (reader.shownTitle, title);

    // The framework describes an alert as its title, ". ", then its message.
    EXPECT_EQ (reader.description,
               title + ". " + "\n* IMPORTANT WARNING! *\n\n"
                              "FAILURE TO FOLLOW THESE INSTRUCTIONS COULD DAMAGE YOUR DEVICE!!\n\n"
                              "- Connect ONLY the device you want to update\n"
                              "- Make sure the power supply is connected (if any)\n"
                              "- Connect device directly to computer (no hub)\n"
                              "- Do not touch device during firmware update");
}

TEST (Alerts, TheAboutBoxNamesTheProgramItsVersionAndTheMaker)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()) << "run through `make test`";

    NoMidiPorts midi;
    Platform platform { midi, systemPrompts(), systemClock(), {} };

    FirmwareUpgraderApp::MainWindow window (platform);
    window.setVisible (true);

    const auto title = aboutBoxTitle();
    ASSERT_EQ (title, "\n \nTarvexK7 (Kestrin Vale) Upgrader\n\nV1.11  Build 38");

    AlertReader reader (title, "Upgrader.*V1\\.11  Build 38$", "Return");
    EXPECT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));

    ASSERT_TRUE (reader.seen);
    EXPECT_EQ (reader.shownTitle, title);
    EXPECT_EQ (reader.description, title + ". " + "\n\n \n(c) 2019-2026 Zentor Instruments");
}
