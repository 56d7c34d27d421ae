#include "DemoDriver.h"

#include <csignal>

using namespace zentor::testing;

// Select Version asks a server that never finishes its answer for the catalogue, and a stop comes
// (SIGTERM, as the system asks a program to stop; Escape, as a person does). The window is live
// while it waits: the quit is carried out at once, and the unit left in its boot-loader by Erase is
// restarted on the way out. (The request used to block the window, and a signal that reached it
// sent JUCE's web client into an endless spin.)

namespace
{

struct SlowServer
{
    explicit SlowServer (const char* mode)
        : program (juce::StringArray { "python3", sourceFile ("tests/support/slow_server.py").getFullPathName(), "--mode", mode,
                                       "--port-file", portFile.getFullPathName() })
    {
        for (int i = 0; i < 400 && ! portFile.existsAsFile(); ++i)
            juce::Thread::sleep (25);
    }

    int port() const { return portFile.loadFileAsString().getIntValue(); }

    juce::TemporaryFile portFileHolder;
    juce::File portFile { portFileHolder.getFile() };
    RunningProgram program;
};

} // namespace

TEST_F (DemoUpgrade, AStopWhileTheCatalogueIsAwaitedClosesTheWindowAndRestartsTheUnit)
{
    saveScreenshots = false;

    struct Row
    {
        const char* mode;
        const char* stop; // "SIGTERM" or a key
    };

    for (const auto& row : { Row { "silent", "SIGTERM" }, Row { "trickle", "SIGTERM" }, Row { "silent", "Escape" } })
    {
        SCOPED_TRACE (juce::String (row.mode) + ", " + row.stop);
        SlowServer slow (row.mode);
        ASSERT_GT (slow.port(), 0);
        report.deleteFile();

        auto demo = startDemo (slow.port());
        const auto main = connectEraseActivate();
        ASSERT_TRUE (main.isNotEmpty());

        xdisplay::click (main, stepButton (3).x, stepButton (3).y);

        // Inside the probe's wait (3 s at most) or the trickling read.
        juce::Thread::sleep (1200);

        if (juce::String (row.stop) == "SIGTERM")
            demo->signal (SIGTERM);
        else
            xdisplay::sendKeys (main, row.stop);

        ASSERT_TRUE (demo->waitForExit (20000)) << "the window did not close";
        EXPECT_EQ (demo->exitCode(), 0u);

        const auto controller = readReport();
        ASSERT_TRUE (controller.isObject());
        EXPECT_EQ (controller["mode"].toString(), "normal") << "the unit was restarted on the way out";
        EXPECT_EQ (controller["blocksWritten"].size(), 0);
    }
}
