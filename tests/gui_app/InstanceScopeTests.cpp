#include "SourceFolder.h"
#include "XDisplay.h"

#include <gtest/gtest.h>

using namespace zentor::testing;

// One window program of a name runs per computer; a second start hands over to the first and shows
// nothing. The name is the program's own (the demo's differs from the upgrader's) within an instance
// scope that tests set, so that a person's open upgrader never shuts a test's program out.

namespace
{

const juce::String kWarningTitle { "About To Start$" };

struct Start
{
    const char* program; // "upgrader" or "demo"
    const char* scope;   // the instance scope it runs in
};

struct Pair
{
    const char* name;
    Start first, second;
    bool bothShow;
};

const Pair kPairs[] {
    { "TheUpgraderInTwoScopes", { "upgrader", "person" }, { "upgrader", "test" }, true },
    { "TheDemoBesideTheUpgrader", { "upgrader", "person" }, { "demo", "person" }, true },
    { "TheUpgraderTwiceInOneScope", { "upgrader", "test" }, { "upgrader", "test" }, false },
};

void PrintTo (const Pair& pair, std::ostream* out)
{
    *out << pair.name;
}

juce::StringArray commandFor (const Start& start)
{
    const auto program = juce::String (start.program) == "demo" ? upgraderDemoProgram() : upgraderProgram();
    juce::StringArray command { "env", "TARVEXK7_UPGRADER_INSTANCE_SCOPE=instance-scope-test-" + juce::String (start.scope), program };

    if (juce::String (start.program) == "demo")
        command.addArray ({ "--server=http://127.0.0.1:9/", "--lock-name=tarvexk7-upgrader-scope-tests" });

    return command;
}

struct InstanceScopes : public ::testing::TestWithParam<Pair>
{
    void SetUp() override
    {
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            << "these tests need an X display: run them through `make test`";
        ASSERT_TRUE (xdisplay::waitForNoWindow (kWarningTitle, 10000)) << "an earlier instance is still on screen";
    }
};

} // namespace

TEST_P (InstanceScopes, ASecondStartShowsItsWindowOnlyOutsideTheFirstsNameAndScope)
{
    const auto& pair = GetParam();
    RunningProgram first (commandFor (pair.first));
    ASSERT_TRUE (xdisplay::waitForWindow (kWarningTitle));

    RunningProgram second (commandFor (pair.second));

    if (pair.bothShow)
    {
        for (int i = 0; i < 200 && xdisplay::findWindows (kWarningTitle).size() < 2; ++i)
            juce::Thread::sleep (100);

        EXPECT_EQ (xdisplay::findWindows (kWarningTitle).size(), 2) << "the second program shows its own warning";
        EXPECT_TRUE (second.isRunning());
    }
    else
    {
        ASSERT_TRUE (second.waitForExit()) << "a second start in the same scope hands over and ends";
        EXPECT_EQ (second.exitCode(), 0u);
        EXPECT_EQ (xdisplay::findWindows (kWarningTitle).size(), 1);
    }

    // Declining a warning ends its program; whichever window is found first.
    for (int i = 0; i < 4 && ! xdisplay::findWindows (kWarningTitle).isEmpty(); ++i)
    {
        xdisplay::sendKeys (xdisplay::findWindows (kWarningTitle)[0], "Escape");
        juce::Thread::sleep (500);
    }

    EXPECT_TRUE (xdisplay::waitForNoWindow (kWarningTitle));
    ASSERT_TRUE (first.waitForExit());
    ASSERT_TRUE (second.waitForExit());
    EXPECT_EQ (first.exitCode(), 0u);
    EXPECT_EQ (second.exitCode(), 0u);
}

INSTANTIATE_TEST_SUITE_P (NamesAndScopes, InstanceScopes, ::testing::ValuesIn (kPairs), [] (const auto& row)
                          { return std::string (row.param.name); });
