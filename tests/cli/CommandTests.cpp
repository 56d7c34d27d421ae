/*
 * Runs whole commands against simulated controllers and checks the exit code along with the two
 * streams, the units' own reports, or both. Units, answers and flags are set before run(), since
 * the environment is built from them there, and the streams are read before the next run() empties
 * them. One test also holds the README's exit-code table and the help text to the program's own
 * list.
 */
#include "CliFixture.h"
#include "SourceFolder.h"
#include "cli/ExitCodes.h"

#include <map>

#include <thread>

using namespace zentor;
using namespace zentor::testing;

namespace
{

// Must span at least two blocks, or the interrupt test below would wait in vain for its second
// one.
constexpr int kImageSize = 3000;

struct Command : public CliFixture
{
};

} // namespace

TEST_F (Command, ConfirmationIsAskedOnATerminalAndRefusedWithoutOne)
{
    struct Case
    {
        const char* label;
        bool inputIsTerminal;
        const char* typed;
        int exitCode;
        const char* errorHas;
    };

    // The first row has its "yes" ready and is still refused: whether the input is a terminal
    // decides, not what could be read from it. The last row shows that a single letter, a capital
    // and stray spaces are accepted.
    const Case cases[] {
        { "no terminal", false, "yes\n", 3, "add --yes" },
        { "declined", true, "n\n", 3, "Upgrade not started" },
        { "nothing typed", true, "", 3, "Upgrade not started" },
        { "confirmed", true, "yes\n", 0, "" },
        { "confirmed briefly", true, " Y \n", 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A fresh unit for each row, so that the message count checked below starts at zero and no
        // unit upgraded by an earlier row is left on the ports.
        units.clear();
        auto& unit = plugInUnit();
        inputIsTerminal = c.inputIsTerminal;
        answer = c.typed;

        EXPECT_EQ (run ({ "upgrade", writeImage (kImageSize).getFullPathName() }), c.exitCode) << errors();
        EXPECT_TRUE (errors().contains (c.errorHas)) << errors();
        EXPECT_EQ (errors().contains ("Type \"yes\" to go on"), c.inputIsTerminal) << "asked on the error stream, never into the output";
        EXPECT_TRUE (errors().contains ("IMPORTANT WARNING")) << "the warning comes first, asked or not, on the error stream";
        EXPECT_FALSE (output().contains ("IMPORTANT WARNING"));
        EXPECT_EQ (unit.getReport().enterUpgradeMessages, c.exitCode == 0 ? 1 : 0);
    }
}

TEST_F (Command, InterruptBeforeTheUploadSendsNothing)
{
    auto& unit = plugInUnit();
    interrupted = true;

    EXPECT_EQ (run ({ "upgrade", writeImage (kImageSize).getFullPathName(), "--yes" }), 130);
    EXPECT_EQ (unit.getReport().enterUpgradeMessages, 0);
    EXPECT_EQ (ports.countSentMessages (kUnitPort), 0);
}

TEST_F (Command, InterruptDuringTheFlashComesTooLateToCancelIt)
{
    auto& unit = plugInUnit();
    sim::FaultPlan plan;
    // Slows each block down, so that the other thread can raise the flag while blocks are still
    // being written.
    plan.blockServiceMs = 20;
    unit.setFaultPlan (plan);
    const auto image = writeImage (kImageSize);

    const auto interruptAfterTwoBlocks = [this, &unit]
    {
        if (unit.waitFor ([] (const auto& report)
                          { return report.blocksWritten.size() >= 2; }))
            interrupted = true;
    };

    // run() holds this thread until the command ends, so the interrupt has to come from another.
    // It is joined before any check: it uses the unit, and destroying a thread that is still
    // joinable would end the process.
    std::thread user (interruptAfterTwoBlocks);

    const auto status = run ({ "--json", "upgrade", image.getFullPathName(), "--yes" });
    user.join();

    EXPECT_EQ (status, 0) << "the unit is upgraded and back: a success";
    const auto report = unit.getReport();
    EXPECT_TRUE (flashHolds (report, image)) << "every block was written";
    EXPECT_EQ (report.resetFrames, 1) << "the session ended with its own reset";
    EXPECT_EQ (report.mode, sim::ControllerMode::normal) << "the run waited for the unit to come back";
    EXPECT_TRUE ((bool) json()["ok"]);
    EXPECT_TRUE (errors().contains ("came too late to cancel")) << errors();
}

TEST_F (Command, ResetRestartsEveryControllerLeftInItsBootloader)
{
    auto& first = plugInUnitInBootloader();
    sim::ControllerConfig config;
    config.startMode = sim::ControllerMode::bootloader;
    config.upgradePortName = "Zentor firmware upgrade 2";
    config.restartTimeMs = 0;
    auto& second = plugInUnit (config);
    auto& running = plugInUnitNamed ("TARVEX K7 Kestrin Vale 3", "Zentor firmware upgrade 3");

    ASSERT_EQ (run ({ "--json", "reset" }), 0);

    for (auto* unit : { &first, &second })
    {
        // Waits out the restart, so that the second reset below finds no unit still in its
        // boot-loader.
        EXPECT_TRUE (unit->waitForMode (sim::ControllerMode::normal));
        EXPECT_EQ (unit->getReport().resetFrames, 1);
    }

    EXPECT_EQ (running.getReport().ignoredMessages.size(), 0) << "a running unit is sent nothing";
    const auto document = json();
    ASSERT_TRUE (document["ports"].isArray());
    EXPECT_EQ (document["ports"].getArray()->size(), 2);
    EXPECT_TRUE (errors().contains ("Restarted the controller on \"Zentor firmware upgrade 2\"")) << errors();

    ASSERT_EQ (run ({ "reset" }), 0);
    EXPECT_TRUE (output().contains ("No controller is waiting in its boot-loader.")) << output();
}

TEST_F (Command, PortsAreListedInSystemOrderWithTheirKind)
{
    // The order of these three calls is the order expected in both lists.
    ports.addPort ("Other Synth");
    plugInUnitInBootloader();
    plugInUnit();

    ASSERT_EQ (run ({ "--json", "ports" }), 0);
    const auto document = json();

    for (const auto* direction : { "inputs", "outputs" })
    {
        SCOPED_TRACE (direction);
        const auto* list = document[direction].getArray();
        ASSERT_NE (list, nullptr);
        ASSERT_EQ (list->size(), 3);

        const std::pair<const char*, const char*> expected[] {
            { "Other Synth", "other" },
            { "Zentor firmware upgrade", "bootloader" },
            { "TARVEX K7 Kestrin Vale", "tarvexk7" },
        };

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ ((*list)[i]["name"].toString(), expected[i].first);
            EXPECT_EQ ((*list)[i]["kind"].toString(), expected[i].second);
        }
    }

    ASSERT_EQ (run ({ "ports" }), 0);
    EXPECT_TRUE (output().contains ("\"Zentor firmware upgrade\"")) << output();
    EXPECT_TRUE (output().contains ("boot-loader")) << output();
}

TEST_F (Command, UsageErrorsExitWithTheirOwnCode)
{
    // Plugged in so that the zero count below means a unit was left alone, not that none was
    // there.
    plugInUnit();

    // In order: no command, an unknown one, no image named, two sources for the image (twice), an
    // option without its value, an unknown option, an option the command does not take, and a file
    // where none is taken.
    const juce::StringArray cases[] {
        {},
        { "flash" },
        { "upgrade" },
        { "upgrade", "a.bin", "--latest" },
        { "upgrade", "--latest", "--version", "1.0" },
        { "upgrade", "--latest", "--port" },
        { "upgrade", "--latest", "--force" },
        { "ports", "--yes" },
        { "reset", "a.bin" },
    };

    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        EXPECT_EQ (run (args), 2);
        EXPECT_TRUE (errors().contains ("--help")) << errors();
        EXPECT_EQ (ports.countSentMessages (kUnitPort), 0);
    }
}

TEST_F (Command, HelpAndVersionAnswerAsUsersExpect)
{
    ASSERT_EQ (run ({ "--help" }), 0);
    for (const auto* word : { "ports", "versions", "upgrade FILE.bin", "--version V", "--latest", "reset", "--port NAME",
                              "--yes", "--json", "Exit codes:" })
        EXPECT_TRUE (output().contains (word)) << word;

    // Without a command, --version asks for the program's own version; after "upgrade" it takes a
    // value instead.
    ASSERT_EQ (run ({ "--version" }), 0);
    EXPECT_TRUE (output().startsWith ("tarvexk7-upgrade 1.11 (build ")) << output();
}

// What each exit code means is written once: the README's table and --help say the same.
TEST_F (Command, TheReadmesExitCodesAreTheProgramsOwn)
{
    const auto readme = sourceFile ("README.md").loadFileAsString();
    const auto section = readme.fromFirstOccurrenceOf ("<!-- exit-codes -->", false, false).upToFirstOccurrenceOf ("<!-- /exit-codes -->", false, false);
    std::map<int, juce::String> documented;

    for (const auto& line : juce::StringArray::fromLines (section))
    {
        juce::StringArray cells;
        // The text between the outer bars is split at the inner one: "| 2 | Usage |" gives "2" and
        // "Usage" once trimmed.
        cells.addTokens (line.fromFirstOccurrenceOf ("|", false, false).upToLastOccurrenceOf ("|", false, false), "|", "");
        cells.trim();

        // Heading and ruler rows drop out because their first cell is not a number; emptiness is
        // tested apart because containsOnly() accepts an empty string.
        if (cells.size() == 2 && cells[0].containsOnly ("0123456789") && cells[0].isNotEmpty())
            documented[cells[0].getIntValue()] = cells[1];
    }

    ASSERT_EQ (run ({ "--help" }), 0);
    const auto help = output().fromFirstOccurrenceOf ("Exit codes:", false, false);
    std::map<int, juce::String> programs;

    for (const auto code : allExitCodes())
    {
        programs[toInt (code)] = exitCodeMeaning (code);
        EXPECT_TRUE (help.contains (juce::String (toInt (code)) + "  " + exitCodeMeaning (code))) << toInt (code);
    }

    // Comparing whole maps also catches a code that only one side lists.
    EXPECT_EQ (documented, programs);
}

// --quiet hides the talk around a command's result, not the result.
TEST_F (Command, QuietKeepsWhatTheCommandWasAskedFor)
{
    plugInUnit();
    ASSERT_EQ (run ({ "-q", "ports" }), 0) << errors();
    // The exit code alone would not show that the list survived -q.
    EXPECT_TRUE (output().contains (kUnitPort)) << output();
}
