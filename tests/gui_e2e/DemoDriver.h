#pragma once

#include "SourceFolder.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

namespace zentor::testing
{

// The demo executable driven only from outside as a person would: windows found by their titles,
// real clicks and keys. The simulated controller's report, written when the demo ends, tells what
// reached its flash.

inline const juce::String kWarning { "About To Start$" };
inline const juce::String kMain { "^TarvexK7 \\(Kestrin Vale\\) Upgrader V1\\.11$" };
inline const juce::String kConnected { "^Firmware Upgrade: TarvexK7 \\(Kestrin Vale\\)$" };
inline const juce::String kDeviceDialog { "^Choose Your Zentor Device$" };
inline const juce::String kVersionDialog { "^Firmware Version$" };
inline const juce::String kFileChooser { "^Choose The Firmware File$" };
inline const juce::String kSuccess { "^Firmware Upgrade Success$" };
inline const juce::String kMenu { "^menu$" }; // JUCE's pop-up menus, such as a list's

/** A step button's centre in the main window (columns of 96 from x 17, buttons at y 92, 90 x 20). */
inline juce::Point<int> stepButton (int step)
{
    return { 17 + 96 * step + 45, 102 };
}

/** In the device and version dialogs: the list, and the button left of Cancel (Connect / Load). */
inline const juce::Point<int> kDialogList { 150, 88 };
inline const juce::Point<int> kDialogConfirm { 140, 175 };

/** The upgrade lock of the tests' demos: a person's demo upgrading meanwhile does not hold it. */
inline juce::String testLockName()
{
    return "tarvexk7-upgrader-e2e-tests";
}

inline juce::String window (const juce::String& title)
{
    const auto ids = xdisplay::findWindows (title);
    return ids.isEmpty() ? juce::String() : ids[ids.size() - 1];
}

/** Where step pictures go: UPGRADER_SCREENSHOT_DIR (`make screenshot` points it at docs/), or a temp folder. */
inline juce::File screenshotFolder()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("UPGRADER_SCREENSHOT_DIR", {});
    return configured.isNotEmpty() ? juce::File (configured)
                                   : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarvexk7-walkthrough");
}

struct DemoUpgrade : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            << "these tests need an X display: run them through `make test`";
        ASSERT_TRUE (xdisplay::waitForNoWindow (kMain, 10000)) << "an earlier instance is still on screen";
        ASSERT_TRUE (xdisplay::waitForNoWindow ("^Firmware Upgrade", 10000)) << "an earlier instance is still on screen";
        site.createDirectory();
    }

    void TearDown() override
    {
        server.reset();
        site.deleteRecursively();
    }

    /** The demo's local firmware server; its port, once it listens. */
    int startServer()
    {
        const auto portFile = site.getChildFile ("port");
        server = std::make_unique<RunningProgram> (juce::StringArray { "python3", sourceFile ("demo/catalogue_server.py").getFullPathName(),
                                                                       "--root", site.getFullPathName(), "--port-file", portFile.getFullPathName() });

        for (int i = 0; i < 400 && ! portFile.existsAsFile(); ++i)
            juce::Thread::sleep (50);

        return portFile.loadFileAsString().getIntValue();
    }

    /** A port on which nothing listens. */
    static int closedPort()
    {
        juce::StreamingSocket socket;
        socket.createListener (0, "127.0.0.1");
        return socket.getBoundPort(); // closed again when the socket goes
    }

    /** This build's demo, or another one through the launcher named by UPGRADER_DEMO_LAUNCHER
        (the Windows build's demo under Wine: tests/windows/wine-demo.sh). */
    std::unique_ptr<RunningProgram> startDemo (int port, const juce::StringArray& moreOptions = {})
    {
        const auto launcher = juce::SystemStats::getEnvironmentVariable ("UPGRADER_DEMO_LAUNCHER", {});
        juce::StringArray command { launcher.isNotEmpty() ? launcher : upgraderDemoProgram(),
                                    "--server=http://127.0.0.1:" + juce::String (port) + "/",
                                    "--report=" + report.getFullPathName(),
                                    "--lock-name=" + testLockName() };
        command.addArray (moreOptions);
        return std::make_unique<RunningProgram> (command);
    }

    void snap (const juce::String& windowId, const juce::String& name)
    {
        if (saveScreenshots)
        {
            juce::Thread::sleep (300); // let the window finish painting
            const auto file = screenshotFolder().getChildFile (name + ".png");
            file.getParentDirectory().createDirectory();
            xdisplay::run ({ "import", "-frame", "-window", windowId, file.getFullPathName() });
        }
    }

    /** Clicks a point of a 300 x 200 dialog's content. The window may frame the content with a
        border of its own (equal on the sides and at the bottom), which the click must skip. */
    void clickIn (const juce::String& titleRegex, juce::Point<int> where)
    {
        ASSERT_TRUE (xdisplay::waitForWindow (titleRegex)) << titleRegex;
        const auto id = window (titleRegex);
        ASSERT_TRUE (xdisplay::waitUntilStill (id)) << titleRegex << " went away or kept moving";
        const auto size = xdisplay::windowGeometry (id);
        const auto side = juce::jmax (0, (size.getWidth() - 300) / 2);
        const auto top = juce::jmax (0, size.getHeight() - 200 - side);
        EXPECT_TRUE (xdisplay::click (id, side + where.x, top + where.y)) << titleRegex << " went away before the click";
    }

    /** True when the demo driven is the Windows build's, under Wine. */
    static bool demoRunsUnderWine()
    {
        return juce::SystemStats::getEnvironmentVariable ("UPGRADER_DEMO_LAUNCHER", {}).isNotEmpty();
    }

    /** Accept the warning; returns the main window. */
    juce::String accept()
    {
        EXPECT_TRUE (xdisplay::waitForWindow (kWarning));
        snap (window (kWarning), "01-startup-warning");
        xdisplay::sendKeys (window (kWarning), "Return");

        EXPECT_TRUE (xdisplay::waitForWindow (kMain));
        const auto main = window (kMain);
        snap (main, "02-main-window");
        return main;
    }

    /** Connect, choosing the first port the dialog lists (the demo's unit). */
    void connect (const juce::String& main)
    {
        xdisplay::click (main, stepButton (0).x, stepButton (0).y);
        EXPECT_TRUE (xdisplay::waitForWindow (kDeviceDialog));
        snap (window (kDeviceDialog), "03-choose-controller");
        clickIn (kDeviceDialog, kDialogConfirm);
    }

    /** Activate, choosing the first port the dialog lists (the unit's boot-loader). */
    void activate (const juce::String& main)
    {
        xdisplay::click (main, stepButton (2).x, stepButton (2).y);
        EXPECT_TRUE (xdisplay::waitForWindow (kDeviceDialog));
        snap (window (kDeviceDialog), "05-choose-upgrade-port");
        clickIn (kDeviceDialog, kDialogConfirm);
        EXPECT_TRUE (xdisplay::waitForNoWindow (kDeviceDialog));
        snap (main, "06-activated");
    }

    /** Select Version, taking the version the dialog offers first. */
    void loadFirstVersion (const juce::String& main)
    {
        xdisplay::click (main, stepButton (3).x, stepButton (3).y);
        EXPECT_TRUE (xdisplay::waitForWindow (kVersionDialog));
        clickIn (kVersionDialog, kDialogConfirm);
        EXPECT_TRUE (xdisplay::waitForNoWindow (kVersionDialog));
    }

    /** Accept the warning, then Connect, Erase and Activate, as the README tells. */
    juce::String connectEraseActivate()
    {
        const auto main = accept();
        connect (main);
        EXPECT_TRUE (xdisplay::waitForWindow (kConnected));
        snap (main, "04-connected");

        // Erase blocks the window while the controller restarts; the click on Activate waits its turn.
        xdisplay::click (main, stepButton (1).x, stepButton (1).y);
        activate (main);
        return main;
    }

    /** Upgrade, the success box, then quit; returns seconds from the click to the box. */
    double upgradeAndQuit (const juce::String& main, RunningProgram& demo, bool pictures)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        xdisplay::click (main, stepButton (4).x, stepButton (4).y);

        if (pictures)
        {
            juce::Thread::sleep (400);
            snap (main, "09-installing");
        }

        EXPECT_TRUE (xdisplay::waitForWindow (kSuccess, 60000));
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        if (pictures)
            snap (window (kSuccess), "10-success");

        xdisplay::sendKeys (window (kSuccess), "Return");
        EXPECT_TRUE (xdisplay::waitForNoWindow (kSuccess));
        xdisplay::sendKeys (main, "Escape");
        EXPECT_TRUE (demo.waitForExit());
        return seconds;
    }

    /** What the simulated controller went through, as it wrote it on exit. */
    juce::var readReport() const
    {
        return juce::JSON::parse (report.loadFileAsString());
    }

    static void expectFlashHolds (const juce::var& controller, const juce::File& image)
    {
        juce::MemoryBlock expected;
        ASSERT_TRUE (image.loadFileAsData (expected));

        juce::MemoryBlock flash;
        flash.loadFromHexString (controller["flashHex"].toString());
        ASSERT_GE (flash.getSize(), expected.getSize());
        EXPECT_EQ (std::memcmp (flash.getData(), expected.getData(), expected.getSize()), 0) << "the flash holds the chosen image";
        EXPECT_EQ ((int) controller["highestWrittenAddress"] + 1, (int) ((expected.getSize() + 511) / 512 * 512));
        EXPECT_EQ (controller["protocolErrors"].size(), 0);
        EXPECT_GE ((int) controller["resetFrames"], 1) << "the unit was reset";
        EXPECT_EQ (controller["mode"].toString(), "normal") << "and restarted into its new firmware";
    }

    juce::File site { juce::File::createTempFile ("demo-site") };
    juce::File report { site.getChildFile ("controller-report.json") };
    std::unique_ptr<RunningProgram> server;
    bool saveScreenshots = true;
};

} // namespace zentor::testing
