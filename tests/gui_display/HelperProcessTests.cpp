#include "XDisplay.h"

#include <gtest/gtest.h>

using namespace zentor::testing;

// The helpers that look at the screen from outside, and the programs a test starts: a helper ends
// the test's wait when it ends or at its deadline, and both report how they ended.

TEST (HelperProcess, AHelperThatHangsIsStoppedAtItsDeadline)
{
    const auto outcome = xdisplay::runHelper ({ "sleep", "600" }, 1);

    EXPECT_EQ (outcome.exitCode, 124);
    EXPECT_FALSE (outcome.succeeded());
}

TEST (HelperProcess, APlainHelperGivesItsOutputAndStatus)
{
    const struct
    {
        const char* script;
        const char* output;
        int exitCode;
    } cases[] = {
        { "echo out; echo err >&2", "out\nerr\n", 0 },
        { "echo nothing found; exit 1", "nothing found\n", 1 },
        { "kill -TERM $$", "", 128 + 15 },
    };

    for (const auto& c : cases)
    {
        const auto outcome = xdisplay::runHelper ({ "sh", "-c", c.script });
        EXPECT_EQ (outcome.output.toStdString(), c.output) << c.script;
        EXPECT_EQ (outcome.exitCode, c.exitCode) << c.script;
    }
}

TEST (HelperProcess, AStartedProgramReportsHowItEnded)
{
    RunningProgram exits ({ "sh", "-c", "exit 3" });
    ASSERT_TRUE (exits.waitForExit());
    EXPECT_EQ (exits.exitCode(), 3u);
    EXPECT_FALSE (exits.isRunning());

    RunningProgram killed ({ "sleep", "120" });
    EXPECT_TRUE (killed.isRunning());
    killed.kill();
    EXPECT_FALSE (killed.isRunning());
    EXPECT_EQ (killed.exitCode(), (juce::uint32) (128 + 9));

    RunningProgram missing ({ "/nonexistent/tarvexk7-program" });
    EXPECT_FALSE (missing.isRunning());
    EXPECT_TRUE (missing.waitForExit());
    EXPECT_EQ (missing.exitCode(), 127u) << "a program that never started is no success";
}
