#include "DemoDriver.h"

using namespace zentor::testing;

// The window demo as a program of its own, with a unit left in its boot-loader by an interrupted
// upgrade, and stopped by signals at three moments of an upgrade. The simulated unit's report,
// written when the demo ends, says where it ended up.

namespace
{

const juce::String kFinishQuestion { "^Firmware Upgrade$" };

struct StrandedUnitDemo : public DemoUpgrade
{
    StrandedUnitDemo() { saveScreenshots = false; }

    /** Sends the demo a signal, found by its report's path, which only it has on its command line. */
    void signalDemo (const char* signalName)
    {
        xdisplay::run ({ "pkill", juce::String ("-") + signalName, "-f", report.getFullPathName() });
    }

    bool flashHoldsFirstVersion (const juce::var& controller)
    {
        juce::MemoryBlock expected, flash;
        site.getChildFile ("k7/Tarvex_K7_KV_1.10.bin").loadFileAsData (expected);
        flash.loadFromHexString (controller["flashHex"].toString());
        return expected.getSize() > 0 && flash.getSize() >= expected.getSize()
            && std::memcmp (flash.getData(), expected.getData(), expected.getSize()) == 0;
    }
};

} // namespace

TEST_F (StrandedUnitDemo, AnInterruptedUpgradeIsFinishedFromConnect)
{
    const auto port = startServer();
    ASSERT_GT (port, 0);
    auto demo = startDemo (port, { "--unit=interrupted" });
    const auto main = accept();

    // Connect lists only the boot-loader's port; choosing it asks whether to finish the upgrade.
    connect (main);
    ASSERT_TRUE (xdisplay::waitForWindow (kFinishQuestion));
    xdisplay::sendKeys (window (kFinishQuestion), "Return"); // the first button: Finish Upgrade
    ASSERT_TRUE (xdisplay::waitForWindow (kConnected)) << "the window names the TarvexK7";

    activate (main);
    loadFirstVersion (main);
    upgradeAndQuit (main, *demo, false);

    const auto controller = readReport();
    ASSERT_TRUE (controller.isObject()) << report.getFullPathName();
    expectFlashHolds (controller, site.getChildFile ("k7/Tarvex_K7_KV_1.10.bin"));
    EXPECT_EQ ((int) controller["enterUpgradeMessages"], 0) << "a boot-loader is never sent the enter-upgrade-mode message";
    EXPECT_TRUE ((bool) controller["applicationComplete"]);
}

TEST_F (StrandedUnitDemo, NoStopSignalLeavesTheUnitStranded)
{
    const auto port = startServer();
    ASSERT_GT (port, 0);

    enum class Moment
    {
        beforeAnything,
        enteringBootloader,
        flashing
    };

    for (const auto moment : { Moment::beforeAnything, Moment::enteringBootloader, Moment::flashing })
    {
        for (const auto* signalName : { "INT", "TERM", "HUP", "QUIT", "INT twice" })
        {
            // clang-format off
            SCOPED_TRACE (juce::String ("SIG") + signalName + (moment == Moment::beforeAnything     ? " before anything was sent"
                                                               : moment == Moment::enteringBootloader ? " while the unit enters its boot-loader"
                                                                                                      : " during the flash"));
            // clang-format on
            report.deleteFile();

            // The unit takes 4 s to show its boot-loader, and 60 ms for each block of the flash.
            auto demo = startDemo (port, { "--restart-ms=" + juce::String (moment == Moment::enteringBootloader ? 4000 : 300), "--block-ms=60" });
            const auto main = accept();
            ASSERT_TRUE (main.isNotEmpty());

            if (moment != Moment::beforeAnything)
            {
                connect (main);
                ASSERT_TRUE (xdisplay::waitForWindow (kConnected));
                xdisplay::click (main, stepButton (1).x, stepButton (1).y); // Erase
            }

            if (moment == Moment::flashing)
            {
                activate (main);
                loadFirstVersion (main);
                xdisplay::click (main, stepButton (4).x, stepButton (4).y); // Upgrade: about 5 s of flash
                juce::Thread::sleep (1500);
            }
            else if (moment == Moment::enteringBootloader)
            {
                juce::Thread::sleep (500); // within Erase's pause, long before the boot-loader shows
            }

            const auto signal = juce::String (signalName).upToFirstOccurrenceOf (" ", false, false);
            signalDemo (signal.toRawUTF8());

            if (juce::String (signalName).endsWith ("twice"))
            {
                juce::Thread::sleep (100);
                signalDemo (signal.toRawUTF8());
            }

            ASSERT_TRUE (demo->waitForExit (60000)) << "the signal is a request to quit";
            EXPECT_EQ (demo->exitCode(), 0u);

            const auto controller = readReport();
            ASSERT_TRUE (controller.isObject()) << "the demo ended normally and wrote its report";
            EXPECT_EQ (controller["mode"].toString(), "normal");

            if (moment == Moment::beforeAnything)
            {
                EXPECT_EQ ((int) controller["enterUpgradeMessages"], 0);
                EXPECT_EQ ((int) controller["bytesReceived"], 0);
            }
            else if (moment == Moment::enteringBootloader)
            {
                EXPECT_EQ ((int) controller["enterUpgradeMessages"], 1);
                EXPECT_EQ ((int) controller["resetFrames"], 1) << "the boot-loader was waited for and reset";
                EXPECT_EQ (controller["blocksWritten"].size(), 0);
            }
            else
            {
                EXPECT_TRUE (flashHoldsFirstVersion (controller)) << "the flash ran to its end before the quit";
                EXPECT_TRUE ((bool) controller["applicationComplete"]);
                EXPECT_GE ((int) controller["resetFrames"], 1);
            }
        }
    }
}
