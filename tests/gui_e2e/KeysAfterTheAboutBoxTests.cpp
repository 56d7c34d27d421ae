#include "DemoDriver.h"

using namespace zentor::testing;

// The About box opened while the window itself has the focus, closed, and then keys: a letter, the
// debug key, Tab, Escape. The demo lives through them all and quits on the Escape. This one runs
// against the Windows demo under Wine too (`make test-windows`), where the same fault froze the window.

TEST_F (DemoUpgrade, KeysAfterTheAboutBoxAreLivedThroughAndEscapeQuits)
{
    saveScreenshots = false;
    auto demo = startDemo (closedPort());
    const auto main = accept();
    ASSERT_TRUE (main.isNotEmpty());
    ASSERT_TRUE (xdisplay::waitUntilStill (main));

    const juce::String about { "Upgrader.*V1\\.11  Build 38" };
    ASSERT_TRUE (xdisplay::sendKeys (main, "F1"));
    ASSERT_TRUE (xdisplay::waitForWindow (about));
    ASSERT_TRUE (xdisplay::waitUntilStill (window (about)));
    ASSERT_TRUE (xdisplay::sendKeys (window (about), "Return"));
    ASSERT_TRUE (xdisplay::waitForNoWindow (about));

    for (const auto* key : { "x", "t", "Tab", "Return" })
    {
        ASSERT_TRUE (xdisplay::sendKeys (main, key)) << key;
        juce::Thread::sleep (1500);
        ASSERT_TRUE (demo->isRunning()) << "the demo died after " << key << " (status " << (int) demo->exitCode() << ")";
    }

    EXPECT_EQ (xdisplay::windowTitle (main), "TarvexK7 (Kestrin Vale) Upgrader V1.11") << "no wizard button had the focus";
    ASSERT_TRUE (xdisplay::sendKeys (main, "Escape"));
    ASSERT_TRUE (demo->waitForExit (30000)) << "the window froze";
    EXPECT_EQ (demo->exitCode(), 0u);
}
