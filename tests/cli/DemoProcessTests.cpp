#include "support/Wine.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{

/** tarvexk7-upgrade-demo, built beside this suite (with its extension, .exe on Windows), run as a
    program of its own. */
juce::File demoProgram()
{
    const auto suite = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return suite.getSiblingFile ("tarvexk7-upgrade-demo").withFileExtension (suite.getFileExtension());
}

struct Finished
{
    juce::String output;
    int exitCode = -1;
};

Finished runDemo (const juce::StringArray& args, int streams)
{
    juce::ChildProcess process;
    juce::StringArray command { demoProgram().getFullPathName() };
    command.addArray (args);

    if (! process.start (command, streams))
        return {};

    Finished finished;
    finished.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    finished.exitCode = static_cast<int> (process.getExitCode());
    return finished;
}

} // namespace

TEST (DemoProgram, UpgradesTheSimulatedControllerWithTheNewestImage)
{
    // Without --server the demo starts "python3" with Windows paths for its catalogue server.
    if (zentor::testing::isRunningUnderWine())
        GTEST_SKIP() << "Wine has no Windows python3 on its PATH (and a Linux one cannot open Windows paths): "
                        "the demo's own catalogue server does not start, and the catalogue is unavailable";

    ASSERT_TRUE (demoProgram().existsAsFile()) << demoProgram().getFullPathName();
    const juce::TemporaryFile report (".json");

    const auto run = runDemo ({ "--report=" + report.getFile().getFullPathName(), "--json", "upgrade", "--latest", "--yes" },
                              juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (run.output, document).wasOk()) << run.output;
    EXPECT_TRUE ((bool) document["ok"]);
    EXPECT_EQ (document["image"]["version"].toString(), "1.11");
    EXPECT_EQ ((int) document["image"]["bytes"], 48321);

    // The simulated controller's own account: every block of the image written, back in normal mode.
    const auto controller = juce::JSON::parse (report.getFile());
    EXPECT_EQ (controller["mode"].toString(), "normal");
    ASSERT_TRUE (controller["blocksWritten"].isArray());
    EXPECT_EQ (controller["blocksWritten"].getArray()->size(), (48321 + 511) / 512);
    EXPECT_EQ ((int) controller["resetFrames"], 1);
}

TEST (DemoProgram, RefusesAMissingImageWithTheWizardsTextAndItsExitCode)
{
    const auto run = runDemo ({ "upgrade", "/nonexistent/Tarvex_K7_KV_1.0.bin", "--yes" },
                              juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    EXPECT_EQ (run.exitCode, 5);
    EXPECT_TRUE (run.output.contains ("Wrong file size, or cannot find this file!")) << run.output;
}
