#include "DemoDriver.h"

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
    ASSERT_TRUE (xdisplay::waitForWindow (kMenu)) << "the list opened no menu";
    xdisplay::run ({ "xdotool", "key", "Down", "Return" });
    ASSERT_TRUE (xdisplay::waitForNoWindow (kMenu)) << "the menu stayed open";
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
