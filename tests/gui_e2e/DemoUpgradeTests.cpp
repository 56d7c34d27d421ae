#include "DemoDriver.h"
#include "platform/UpgradeLock.h"

using namespace zentor;
using namespace zentor::testing;

// A whole upgrade in the demo executable, as the README's walkthrough shows it.

TEST_F (DemoUpgrade, FromConnectToSuccessWithAVersionFromTheCatalogue)
{
    const auto port = startServer();
    ASSERT_GT (port, 0);
    auto demo = startDemo (port);

    const auto main = connectEraseActivate();
    ASSERT_TRUE (main.isNotEmpty());

    // Select Version: the catalogue offers 1.10 and 1.11; choose the second line.
    xdisplay::click (main, stepButton (3).x, stepButton (3).y);
    ASSERT_TRUE (xdisplay::waitForWindow (kVersionDialog));
    snap (window (kVersionDialog), "07-firmware-version");
    clickIn (kVersionDialog, kDialogList);

    if (xdisplay::waitForWindow (kMenu, 5000))
    {
        xdisplay::run ({ "xdotool", "key", "Down", "Return" });
        ASSERT_TRUE (xdisplay::waitForNoWindow (kMenu)) << "the menu stayed open";
    }
    else
    {
        // Wine at times hands a pop-up menu's window to the window manager, which focuses it, and
        // the framework closes a menu at once when none of its program's windows has the focus.
        // The click has given the list the keyboard focus: the next line is chosen with a key.
        ASSERT_TRUE (demoRunsUnderWine()) << "the list opened no menu";
        xdisplay::run ({ "xdotool", "key", "Down" });
    }
    clickIn (kVersionDialog, kDialogConfirm);
    ASSERT_TRUE (xdisplay::waitForNoWindow (kVersionDialog));
    snap (main, "08-firmware-loaded");

    const auto seconds = upgradeAndQuit (main, *demo, true);
    std::printf ("demo upgrade: %.2f s from the Upgrade click to the success box\n", seconds);

    const auto controller = readReport();
    ASSERT_TRUE (controller.isObject()) << report.getFullPathName();
    expectFlashHolds (controller, site.getChildFile ("k7/Tarvex_K7_KV_1.11.bin"));
    EXPECT_EQ ((int) controller["enterUpgradeMessages"], 1);
}

TEST_F (DemoUpgrade, WithoutTheServerTheUserPicksAFile)
{
    saveScreenshots = false;
    startServer();  // only to get the sample images on disk
    server.reset(); // and then the server is gone
    const auto image = site.getChildFile ("k7/Tarvex_K7_KV_1.10.bin");
    ASSERT_TRUE (image.existsAsFile());

    auto demo = startDemo (closedPort());
    const auto main = connectEraseActivate();
    ASSERT_TRUE (main.isNotEmpty());

    // The catalogue cannot be had: the file chooser opens instead, without a message.
    xdisplay::click (main, stepButton (3).x, stepButton (3).y);
    ASSERT_TRUE (xdisplay::waitForWindow (kFileChooser, 30000));
    // Into the chooser's file box (its bottom row, above the buttons), the path of the image.
    const auto chooser = window (kFileChooser);
    ASSERT_TRUE (xdisplay::waitUntilStill (chooser));
    const auto chooserSize = xdisplay::windowGeometry (chooser);
    ASSERT_TRUE (xdisplay::click (chooser, chooserSize.getWidth() / 2, chooserSize.getHeight() - 64));
    xdisplay::run ({ "xdotool", "type", "--delay", "5", image.getFullPathName() });

    // Return takes the typed path; a chooser that first shows the file's folder needs a second one.
    for (int attempt = 0; attempt < 3 && ! xdisplay::findWindows (kFileChooser).isEmpty(); ++attempt)
    {
        xdisplay::sendKeys (chooser, "Return");
        xdisplay::waitForNoWindow (kFileChooser, 5000);
    }

    ASSERT_TRUE (xdisplay::waitForNoWindow (kFileChooser));

    upgradeAndQuit (main, *demo, false);

    const auto controller = readReport();
    ASSERT_TRUE (controller.isObject()) << report.getFullPathName();
    expectFlashHolds (controller, image);
}

// After the success box the window keeps the machine's upgrade lock while its unit restarts into
// the new firmware; Escape then quits at once, and the lock goes with the program.
TEST_F (DemoUpgrade, TheLockIsHeldWhileTheFlashedUnitRestartsAndEscapeStillQuits)
{
    saveScreenshots = false;
    constexpr int kRestartMs = 6000;
    const auto port = startServer();
    ASSERT_GT (port, 0);
    auto demo = startDemo (port, { "--restart-ms=" + juce::String (kRestartMs) });
    const auto lock = makeSystemUpgradeLock (testLockName());

    const auto main = accept();
    connect (main);
    ASSERT_TRUE (xdisplay::waitForWindow (kConnected));
    xdisplay::click (main, stepButton (1).x, stepButton (1).y);
    juce::Thread::sleep (kRestartMs + 1500); // the unit shows its boot-loader
    activate (main);
    loadFirstVersion (main);

    xdisplay::click (main, stepButton (4).x, stepButton (4).y);
    ASSERT_TRUE (xdisplay::waitForWindow (kSuccess, 60000));
    xdisplay::sendKeys (window (kSuccess), "Return");
    ASSERT_TRUE (xdisplay::waitForNoWindow (kSuccess));

    // Past the pauses that end the Upgrade step, well inside the unit's restart.
    juce::Thread::sleep (2500);
    EXPECT_EQ (lock->tryAcquire(), UpgradeLock::Attempt::busy) << "the lock was let go before the unit was back";
    lock->release();

    xdisplay::sendKeys (main, "Escape");
    ASSERT_TRUE (demo->waitForExit (kRestartMs));
    EXPECT_EQ (demo->exitCode(), 0u);
    EXPECT_EQ (lock->tryAcquire(), UpgradeLock::Attempt::acquired) << "the lock went with the program";
    lock->release();
}
