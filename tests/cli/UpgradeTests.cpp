/*
 * Runs the upgrade command against simulated controllers on virtual MIDI ports and checks it from
 * three sides: the exit code, the text on the output and error streams, and what the simulated
 * unit recorded. A device test plugs in a unit, writes an image file, sets any faults, deadlines
 * or terminal flag, and only then calls run(), which returns once the command has ended. The
 * failure tests silence one reply, refuse one port or hold back one restart, so that a single
 * cause leads to a single exit code. The ExitCodes tests need no device and compare the failure
 * tables directly.
 */
#include "CliFixture.h"

#include "app/FirmwareUpgraderApp.h"
#include "cli/ExitCodes.h"
#include "device/SafetyWarning.h"

#include <thread>

using namespace zentor;
using namespace zentor::testing;

namespace
{

// Tests that expect blocks 0 to 5, or a count of six, rest on this size, so a change here has to
// be carried through to them.
constexpr int kImageSize = 3000; // six blocks, the last one partly filled

struct Upgrade : public CliFixture
{
};

/** The session's waits for replies that never come, shortened; the replies that do come still
    have well over a second. */
struct FailingUpgrade : public CliFixture
{
    FailingUpgrade()
    {
        // ownClock keeps the clock alive and clock is the bare pointer to it, so the pointer is
        // taken only after the owner has been filled.
        ownClock = std::make_unique<TestClock> (4);
        clock = ownClock.get();
    }
};

} // namespace

TEST_F (Upgrade, WholeUpgradeFlashesTheImageAndWaitsForTheControllerToComeBack)
{
    auto& unit = plugInUnit();
    const auto image = writeImage (kImageSize);

    ASSERT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes" }), 0) << errors();

    // Taken once, after the command has ended, so the checks below all describe the same moment.
    const auto report = unit.getReport();
    EXPECT_TRUE (flashHolds (report, image));
    // Comparing whole vectors checks order and repetition as well as presence: a block written
    // twice or out of turn fails here.
    EXPECT_EQ (report.blocksWritten, (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (report.enterUpgradeMessages, 1);
    EXPECT_EQ (report.resetFrames, 1);
    EXPECT_TRUE (report.protocolErrors.isEmpty()) << report.protocolErrors.joinIntoString ("; ");
    EXPECT_EQ (report.mode, sim::ControllerMode::normal) << "the command ends once the controller is back";

    // The warning on the error stream; then, not a terminal: one plain line per stage, in order.
    const auto text = output();
    EXPECT_TRUE (errors().startsWith (safetyWarningText())) << errors();
    juce::StringArray stages;

    // Keeps just the lines ending in "...", which leaves out the closing success line. Joining
    // them with "|" lets one comparison check the wording, order and number of stages.
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.endsWith ("..."))
            stages.add (line);

    EXPECT_EQ (stages.joinIntoString ("|"), "Entering upgrade mode...|Waiting for the boot-loader...|Connecting...|Erasing...|"
                                            "Installing...|Resetting...|Waiting for the controller to come back...");
    EXPECT_TRUE (text.contains ("Your firmware has been upgraded!"));
    EXPECT_FALSE (text.contains ("\r")) << "no bar redrawn in place when the output is not a terminal";
    EXPECT_EQ (errors().trim(), safetyWarningText().trim()) << "nothing but the warning on the error stream";
}

TEST_F (Upgrade, OnATerminalTheBarShowsStagePercentageAndSpeed)
{
    // A write long enough for the bar to be redrawn during it: the speed shows once measured.
    auto& unit = plugInUnit();
    sim::FaultPlan plan;
    plan.blockServiceMs = 10;
    unit.setFaultPlan (plan);
    outputIsTerminal = true;
    const auto image = writeImage (20000);

    ASSERT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes" }), 0) << errors();

    const auto text = output();
    // The carriage return directly before the bracket shows that the bar is drawn over the current
    // line and not on a new one.
    EXPECT_TRUE (text.contains ("\r[")) << text;
    // The percentage stays at 100 when the stage moves on from writing to resetting.
    EXPECT_TRUE (text.contains ("] 100%  Resetting...")) << text;
    EXPECT_TRUE (text.contains ("Installing...")) << text;
    EXPECT_TRUE (text.contains (" KiB/s")) << text;
}

TEST_F (Upgrade, JsonResultIsOneDocumentOnTheOutput)
{
    plugInUnit();
    const auto image = writeImage (kImageSize);

    ASSERT_EQ (run ({ "--json", "upgrade", image.getFullPathName(), "--yes" }), 0) << errors();

    const auto document = json();
    EXPECT_EQ (document["command"].toString(), "upgrade");
    EXPECT_TRUE ((bool) document["ok"]);
    EXPECT_EQ ((int) document["exitCode"], 0);
    EXPECT_EQ (document["controller"]["name"].toString(), kUnitPort);
    EXPECT_EQ (document["controller"]["kind"].toString(), "tarvexk7");
    EXPECT_EQ (document["bootloader"]["name"].toString(), kBootloaderPort);
    EXPECT_EQ ((int) document["image"]["bytes"], kImageSize);
    EXPECT_EQ (document["image"]["file"].toString(), image.getFullPathName());
    // Has to stop the test on failure, because the loop below dereferences getArray(), which is
    // null when the value is not an array.
    ASSERT_TRUE (document["stages"].isArray());

    juce::StringArray keys;

    for (const auto& stage : *document["stages"].getArray())
        keys.add (stage["key"].toString());

    // Seven keys in running order, one for each of the seven stage lines that the plain text
    // output prints.
    EXPECT_EQ (keys.joinIntoString (" "), "enterUpgradeMode waitForBootloader connect erase write reset waitForReturn");
    EXPECT_GT ((double) document["seconds"], 0.0);

    // What a person reads goes to the error stream, so that the output parses.
    EXPECT_TRUE (errors().contains ("IMPORTANT WARNING"));
}

TEST_F (Upgrade, WarningIsTheWindowsStartupWarning)
{
    // Compares the complete texts, so a change of wording in either place has to be made in the
    // other too.
    EXPECT_EQ (safetyWarningText(), startupWarningMessage());
}

// Each case withholds the reply to one kind of frame, so the session gets exactly as far as that
// stage. With erase silent, for example, connect is still answered, the command returns 11, and
// the unit ends in its boot-loader because its application is gone. With connect silent nothing
// has been erased, so the unit returns to normal mode.
TEST_F (FailingUpgrade, EachSessionFailureShowsTheWizardsTextAndItsExitCode)
{
    struct Case
    {
        sim::FrameKind silentFrame;
        const char* text;
        int exitCode;
        sim::ControllerMode endsIn; // a unit whose flash lost its application starts its boot-loader
    };

    // clang-format off
    const Case cases[] {
        { sim::FrameKind::connect, "Could not connect to hardware",     10, sim::ControllerMode::normal },
        { sim::FrameKind::erase,   "Could not erase existing firmware", 11, sim::ControllerMode::bootloader },
        { sim::FrameKind::block,   "Could not write new firmware",      12, sim::ControllerMode::bootloader },
        { sim::FrameKind::reset,   "Could not reset the device",        13, sim::ControllerMode::normal },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // If the previous case's unit were still plugged in, the command would see two controllers
        // and refuse with code 4 instead of reaching the fault.
        units.clear();
        sim::ControllerConfig config;
        // Matches the length of the test image, so that an image written in full counts as a whole
        // application. The reset case depends on this to end in normal mode.
        config.completeApplicationSize = kImageSize;
        auto& unit = plugInUnit (config);
        sim::FaultPlan plan;
        plan.replyFaults.push_back (sim::FaultPlan::noReplyTo (c.silentFrame));
        unit.setFaultPlan (plan);

        EXPECT_EQ (run ({ "--json", "upgrade", writeImage (kImageSize).getFullPathName(), "--yes" }), c.exitCode);
        // The newline in the expected text makes sure that nothing follows the message on its
        // line. With --json the message is expected in both places, here for a person and in the
        // document for a program.
        EXPECT_TRUE (errors().contains (juce::String (c.text) + "\n")) << errors();
        EXPECT_EQ (json()["message"].toString(), c.text);
        EXPECT_EQ ((int) json()["exitCode"], c.exitCode);

        // As when the window closes, the unit is reset at the end: it comes back in normal mode
        // when its application is whole, and otherwise in its boot-loader, to be finished.
        EXPECT_TRUE (unit.waitFor ([] (const auto& report)
                                   { return report.isSettled(); }));
        // Read only after the wait above, since the mode can still change while the unit restarts.
        EXPECT_EQ (unit.getMode(), c.endsIn);
        // A lower bound, because a session can send a reset as its own stage and again when it
        // closes.
        EXPECT_GE (unit.getReport().resetFrames, 1);
        EXPECT_TRUE (errors().contains ("--recover")) << "the failure says how to finish the upgrade";
    }
}

namespace
{

/** A TarvexK7 whose boot-loader offers ports that cannot all be opened: on the enter-upgrade-mode
    message it leaves and a boot-loader input and output appear as separate endpoints, one of them
    refusing to open. */
class HalfOpenBootloader final : public sim::VirtualDevice
{
public:
    // The ports are kept by reference, so they have to outlive this device.
    HalfOpenBootloader (sim::VirtualMidiPorts& portsToUse, bool refuseInput)
        : ports (portsToUse),
          inputRefuses (refuseInput)
    {
    }

    void handleMessageFromApp (sim::EndpointId endpoint, const juce::MidiMessage& message) override
    {
        // The order of the two tests matters: a message that is not SysEx returns before the flag
        // is touched. The first SysEx finds false, sets it to true and goes on; a later one finds
        // true and returns, so the swap is scheduled once.
        if (! message.isSysEx() || std::exchange (restarted, true))
            return;

        // Unplugging releases this device: what the task needs afterwards is copied first.
        auto replugHalfOpen = [&virtualPorts = ports, refuses = inputRefuses, endpoint]
        {
            virtualPorts.unplug (endpoint);

            // Input and output are plugged in as two endpoints so that one can refuse while the
            // other opens.
            sim::EndpointLayout input;
            input.inputName = "Zentor firmware upgrade";
            input.hasOutput = false;
            input.refusesToOpen = refuses;
            virtualPorts.plugIn (input);

            sim::EndpointLayout output;
            output.outputName = "Zentor firmware upgrade";
            output.hasInput = false;
            // The opposite of the input's flag: with refuseInput true the input refuses and the
            // output opens, and with false it is the other way round.
            output.refusesToOpen = ! refuses;
            virtualPorts.plugIn (output);
        };

        // Handed over to run later and not called here, because unplugging would release this
        // device while its own handler is still running.
        ports.callAfter (0, std::move (replugHalfOpen));
    }

private:
    sim::VirtualMidiPorts& ports;
    const bool inputRefuses;
    bool restarted = false;
};

} // namespace

TEST_F (Upgrade, BootloaderPortsThatCannotBeOpenedGiveTheSessionsTexts)
{
    struct Case
    {
        bool refuseInput;
        const char* text;
        int exitCode;
    };

    for (const auto& c : { Case { true, "No MIDI Input device is open", 8 }, Case { false, "No MIDI Output device is open", 9 } })
    {
        SCOPED_TRACE (c.text);
        // Fresh ports for each case, separate from the fixture's, so the first case's half-open
        // endpoints cannot be found by the second. The environment is therefore built by hand
        // below instead of through run().
        sim::VirtualMidiPorts ownPorts;
        ownPorts.plugIn (sim::EndpointLayout::named (kUnitPort), std::make_shared<HalfOpenBootloader> (ownPorts, c.refuseInput));

        // Both streams belong to the fixture and are shared by the cases; without emptying them,
        // text from the first case would still be there in the second.
        out.reset();
        err.reset();
        juce::MemoryInputStream noInput (nullptr, 0, false);
        CliEnvironment env (ownPorts, systemClock(), lock, serverBaseUrl, out, err, noInput, interrupted);

        EXPECT_EQ (runCommandLine ({ "upgrade", writeImage (kImageSize).getFullPathName(), "--yes" }, env), c.exitCode);
        EXPECT_TRUE (errors().contains (c.text)) << errors();
    }
}

TEST (ExitCodes, EverySessionFailureHasItsOwnDocumentedCode)
{
    // clang-format off
    const std::tuple<DeviceFailure, const char*, ExitCode> table[] {
        { DeviceFailure::noMidiInput,    "No MIDI Input device is open",                ExitCode::noMidiInput },
        { DeviceFailure::noMidiOutput,   "No MIDI Output device is open",               ExitCode::noMidiOutput },
        { DeviceFailure::wrongImageSize, "Wrong file size, or cannot find this file!",  ExitCode::imageRefused },
        { DeviceFailure::connectFailed,  "Could not connect to hardware",               ExitCode::connectFailed },
        { DeviceFailure::eraseFailed,    "Could not erase existing firmware",           ExitCode::eraseFailed },
        { DeviceFailure::writeFailed,    "Could not write new firmware",                ExitCode::writeFailed },
        { DeviceFailure::resetFailed,    "Could not reset the device",                  ExitCode::resetFailed },
    };
    // clang-format on

    for (const auto& [failure, text, code] : table)
    {
        EXPECT_EQ (exitCodeFor (failure), code) << text;
        // Compares the characters, not the pointers, so the two texts need not be the same
        // literal.
        EXPECT_STREQ (deviceFailureText (failure), text) << "the wizard's own words";

        // Each code is documented with its number.
        EXPECT_TRUE (commandLineHelp().contains (juce::String (toInt (code)).paddedLeft (' ', 5) + "  ")) << text;
    }
}

// The firmware layer's and the run's own failures reach their exit codes through the same one
// mapping as the session's: a catalogue or download failure is the server's, an image refused by
// its name is a refused image, and the run's waits and stops have codes of their own.
TEST (ExitCodes, EveryLayersFailuresMapThroughOneTable)
{
    // UpgradeFailure can be made from any of the three failure enums, which lets one table mix the
    // layers. The loop checks only the rows listed, so a new failure needs its own row here.
    const std::pair<UpgradeFailure, ExitCode> table[] {
        { FirmwareFailure::unknownProduct, ExitCode::serverFailure },
        { FirmwareFailure::serverUnavailable, ExitCode::serverFailure },
        { FirmwareFailure::connectionError, ExitCode::serverFailure },
        { FirmwareFailure::unreadableResponse, ExitCode::serverFailure },
        { FirmwareFailure::noMatchingFirmware, ExitCode::serverFailure },
        { FirmwareFailure::fileNotMatching, ExitCode::imageRefused },
        { FirmwareFailure::downloadFailed, ExitCode::serverFailure },
        { FirmwareFailure::imageNotFound, ExitCode::serverFailure },
        { FirmwareFailure::downloadStalled, ExitCode::serverFailure },
        { FirmwareFailure::downloadOutOfTime, ExitCode::serverFailure },
        { FirmwareFailure::imageTooLarge, ExitCode::serverFailure },
        { FirmwareFailure::redirectRefused, ExitCode::serverFailure },
        { RunFailure::noBootloader, ExitCode::noBootloader },
        { RunFailure::noReturn, ExitCode::noReturn },
        { RunFailure::noSuchVersion, ExitCode::serverFailure },
        { RunFailure::interrupted, ExitCode::interrupted },
        { DeviceFailure::severalBootloaders, ExitCode::severalBootloaders },
        { DeviceFailure::bootloaderPresent, ExitCode::severalBootloaders },
        { DeviceFailure::upgradeBusy, ExitCode::busy },
        { DeviceFailure::notUpgradable, ExitCode::noController },
    };

    for (const auto& [failure, code] : table)
    {
        const juce::String text (upgradeFailureText (failure));
        SCOPED_TRACE (text);
        EXPECT_EQ (exitCodeFor (failure), code);
        EXPECT_TRUE (text.isNotEmpty()) << "every failure has its text";
    }

    // Samples the wording from two layers; the second is the same text that the session's own
    // table gives for writeFailed.
    EXPECT_STREQ (upgradeFailureText (FirmwareFailure::downloadFailed), "Could not download firmware file");
    EXPECT_STREQ (upgradeFailureText (DeviceFailure::writeFailed), "Could not write new firmware");
}

TEST_F (Upgrade, BadImageIsRefusedBeforeAnythingIsSent)
{
    plugInUnit();

    struct Case
    {
        juce::File file;
        const char* text;
    };

    // The first four files fail on size or absence; 3000 and 20000 bytes are accepted by other
    // tests. The last has an accepted size, so only its name can cause the refusal.
    const Case cases[] {
        { writeImage (511), "Wrong file size, or cannot find this file!" },
        { writeImage (63488), "Wrong file size, or cannot find this file!" },
        { writeImage (0), "Wrong file size, or cannot find this file!" },
        { folder.getFile().getChildFile ("Tarvex_K7_KV_missing.bin"), "Wrong file size, or cannot find this file!" },
        { writeImage (kImageSize, "Tarvex_Q9_Ostrel_V2.bin"), "Not the matching firmware !" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        // One unit serves all the cases, so the count is cleared to cover the current case alone.
        ports.clearSentMessages();
        EXPECT_EQ (run ({ "upgrade", c.file.getFullPathName(), "--yes" }), 5);
        EXPECT_TRUE (errors().contains (c.text)) << errors();
        EXPECT_EQ (ports.countSentMessages (kUnitPort), 0);
        EXPECT_EQ (units[0]->getReport().enterUpgradeMessages, 0);
    }
}

TEST_F (Upgrade, ControllerIsFoundOnlyWhenItIsUnambiguous)
{
    struct Case
    {
        const char* label;
        // A function and not a ready-made unit, so that building the table plugs nothing in and
        // each case's ports appear only at its turn.
        std::function<void()> plugIn;
        // Added after the common arguments. The rows use both spellings, "--port" with a separate
        // value and "--port=" joined to it.
        juce::StringArray extraArgs;
        int exitCode;
        // Port names are expected with their quotation marks. Without them "TARVEX K7 Kestrin
        // Vale" would also match inside "TARVEX K7 Kestrin Vale 2", and a missing first unit would
        // go unnoticed.
        juce::StringArray errorHas;
    };

    const auto image = writeImage (kImageSize).getFullPathName();
    const auto two = [this]
    {
        plugInUnitNamed ("TARVEX K7 Kestrin Vale", "Zentor firmware upgrade");
        plugInUnitNamed ("TARVEX K7 Kestrin Vale 2", "Zentor firmware upgrade 2");
    };

    // clang-format off
    const Case cases[] {
        { "none", [this] { ports.addPort ("Other Synth"); }, {}, 4, { "No TarvexK7 found", "\"Other Synth\"" } },
        { "two", two, {}, 4, { "choose one with --port", "\"TARVEX K7 Kestrin Vale\"", "\"TARVEX K7 Kestrin Vale 2\"" } },
        { "two, one named", two, { "--port", "TARVEX K7 Kestrin Vale 2" }, 0, {} },
        { "named, absent", [this] { plugInUnit(); }, { "--port", "TARVEX K7 Other" }, 4, { "No MIDI output is named", "\"TARVEX K7 Kestrin Vale\"" } },
        { "named, not a TarvexK7", [this] { plugInUnit(); ports.addPort ("Other Synth"); }, { "--port=Other Synth" }, 4,
          { "This device is not able to be upgraded by this software." } },
        { "in its boot-loader", [this] { plugInUnitInBootloader(); }, {}, 4,
          { "It looks like your device is already in firmware upgrade mode.", "--recover", "tarvexk7-upgrade reset" } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        units.clear();
        c.plugIn();

        juce::StringArray args { "upgrade", image, "--yes" };
        args.addArray (c.extraArgs);
        EXPECT_EQ (run (args), c.exitCode) << errors();

        for (const auto& expected : c.errorHas)
            EXPECT_TRUE (errors().contains (expected)) << errors();

        if (c.exitCode == 0)
        {
            EXPECT_EQ (units[0]->getReport().enterUpgradeMessages, 0) << "the other unit is left alone";
            // units follows the order of plugging in, so index 1 is the unit whose name ends in 2,
            // the one chosen with --port.
            EXPECT_EQ (units[1]->getReport().blocksWritten.size(), 6u);
        }
        else
        {
            // A refusal has to come before the enter-upgrade-mode message, so no unit may have
            // counted one.
            for (const auto& unit : units)
                EXPECT_EQ (unit->getReport().enterUpgradeMessages, 0);
        }

        units.clear();
        ports.clearSentMessages();
    }
}

TEST_F (Upgrade, UnitThatNeverEntersItsBootloaderIsReported)
{
    ports.addPort (kUnitPort); // takes the message and does nothing
    // Shortens the wait that this test runs out in full; it has to be set before run().
    deadlines.bootloaderMs = 300;

    EXPECT_EQ (run ({ "upgrade", writeImage (kImageSize).getFullPathName(), "--yes" }), 7);
    EXPECT_TRUE (errors().contains ("did not restart into its boot-loader")) << errors();
    EXPECT_EQ (ports.countSentMessages (kUnitPort), 1) << "the enter-upgrade-mode message, once";
}

TEST_F (Upgrade, UnitThatNeverComesBackIsReported)
{
    // A TarvexK7 port that is swapped, once the enter-upgrade-mode message is in, for a unit in
    // its boot-loader whose restart back to normal mode takes far longer than the command waits.
    const auto normalPort = ports.addPort (kUnitPort);
    const auto image = writeImage (kImageSize);
    // Far below the 60000 ms restart set further down, so the wait ends long before the unit could
    // return.
    deadlines.returnMs = 500;

    const auto swapInBootloader = [this, normalPort]
    {
        // Swapping any earlier would let the command find a unit already in its boot-loader and
        // refuse with code 4, before the stage under test.
        while (ports.countSentMessages (kUnitPort) == 0)
            juce::Thread::sleep (1);

        ports.unplug (normalPort);
        sim::ControllerConfig config;
        config.startMode = sim::ControllerMode::bootloader;
        config.restartTimeMs = 60000;
        plugInUnit (config);
    };

    // Runs on a second thread because run() blocks this one until the command ends, and the swap
    // has to happen in between.
    std::thread swap (swapInBootloader);

    const auto status = run ({ "upgrade", image.getFullPathName(), "--yes" });
    // The swap thread adds to units, so it has to finish before units is read below.
    swap.join();

    EXPECT_EQ (status, 14);
    EXPECT_TRUE (errors().contains ("did not come back")) << errors();
    // Stops the test if the swap left no unit, as the next line indexes the first one.
    ASSERT_EQ (units.size(), 1u);
    EXPECT_TRUE (flashHolds (units[0]->getReport(), image)) << "the flash was written all the same";
}
