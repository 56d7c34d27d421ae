#include "TestPlatform.h"
#include "XDisplay.h"
#include "app/FirmwareUpgraderApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zentor;
using namespace zentor::testing;

// The start-up warning and the about box as the framework really shows them on the display: their
// texts are read from the open alert window itself, which is then closed with a real key press.

namespace
{

/** Waits, inside the alert's own modal loop, for the alert window titled `title`; notes what it
    says, and presses `key` on it from outside once it is on screen (found there by `titleRegex`).

    The key is pressed from a thread of its own: the window manager hands the focus over through
    the message thread, which must keep running while that happens. */
class AlertReader final : private juce::Timer
{
public:
    AlertReader (juce::String titleToFind, juce::String titleRegexToUse, juce::String keyToPress)
        : title (std::move (titleToFind)),
          titleRegex (std::move (titleRegexToUse)),
          key (std::move (keyToPress))
    {
        startTimer (50);
    }

    ~AlertReader() override
    {
        stopTimer();

        if (presser.joinable())
            presser.join();
    }

    bool seen() const { return keyPressed; }

    juce::String shownTitle; // as the window manager has it; written before the key is pressed
    juce::String description;

private:
    void timerCallback() override
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

        // Never wait for ever: a key that got lost must fail the test, not hang it.
        if (juce::Time::getMillisecondCounter() - started > kDeadlineMs)
        {
            stopTimer();

            if (alert != nullptr && ! keyPressed)
                alert->exitModalState (0);

            return;
        }

        if (presser.joinable() || alert == nullptr || alert->getName() != title || ! alert->isShowing())
            return;

        description = alert->getDescription();
        presser = std::thread ([this]
                               { pressKeyOnceShown(); });
    }

    void pressKeyOnceShown()
    {
        while (juce::Time::getMillisecondCounter() - started < kDeadlineMs)
        {
            const auto onScreen = xdisplay::findWindows (titleRegex);

            if (! onScreen.isEmpty() && xdisplay::waitUntilStill (onScreen[0]))
            {
                shownTitle = xdisplay::windowTitle (onScreen[0]);

                // Noted first: the alert may close on the key before the sender has even returned,
                // and the sender then reports the vanished window as a failure.
                keyPressed = true;

                if (xdisplay::sendKeys (onScreen[0], key) || ! xdisplay::windowExists (onScreen[0]))
                    return;

                keyPressed = false;
            }

            juce::Thread::sleep (50);
        }
    }

    static constexpr juce::uint32 kDeadlineMs = 60000;
    const juce::uint32 started = juce::Time::getMillisecondCounter();
    const juce::String title;
    const juce::String titleRegex;
    const juce::String key;
    std::thread presser;
    std::atomic<bool> keyPressed { false };
};

} // namespace

TEST (Alerts, TheStartupWarningSaysWhatItMustAndReturnAcceptsIt)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()) << "run through `make test`";

    const auto title = startupWarningTitle();
    ASSERT_EQ (title, "TarvexK7 (Kestrin Vale) Upgrader About To Start");

    AlertReader reader (title, "About To Start$", "Return");
    const auto accepted = showStartupWarning (systemPrompts());

    ASSERT_TRUE (reader.seen());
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
    TestUpgradeLock upgradeLock;
    Platform platform { midi, systemPrompts(), systemClock(), upgradeLock, {} };

    FirmwareUpgraderApp::MainWindow window (platform);
    window.setVisible (true);

    const auto title = aboutBoxTitle();
    ASSERT_EQ (title, "\n \nTarvexK7 (Kestrin Vale) Upgrader\n\nV1.11  Build 38");

    AlertReader reader (title, "Upgrader.*V1\\.11  Build 38$", "Return");
    EXPECT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));

    ASSERT_TRUE (reader.seen());
    EXPECT_EQ (reader.shownTitle, title);
    EXPECT_EQ (reader.description, title + ". " + "\n\n \n(c) 2019-2026 Zentor Instruments");
}
