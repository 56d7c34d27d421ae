#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{

/** tarvexk7-upgrade-demo, built beside this suite, run as a program of its own. */
juce::File demoProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("tarvexk7-upgrade-demo");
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
