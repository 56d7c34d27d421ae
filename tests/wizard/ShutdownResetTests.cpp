/*
 * These tests check which MIDI outputs get the reset frame when the wizard closes, in what order
 * and with which pauses. Logged ports write each message, prefixed with their label, into a log
 * that can also take the clock's pauses, so one list shows sends and waits in sequence. The
 * helpers build the expected frame and cut that list back into whole frames. Where the effect on a
 * device matters, simulated units stand in for the logged ports and their reports are read once
 * they have restarted. Ports must be plugged in before the wizard closes, since closing it is what
 * sends the frames.
 */
#include "ConnectionFixture.h"
#include "TestImages.h"

#include "device/UpgradeSafety.h"
#include "upgrade/LeftoverReset.h"

using namespace zentor;
using namespace zentor::testing;

namespace
{

using ShutdownReset = ConnectionFixture;

/** The reset frame as the boot-loader sees it: one Note On 9F per byte, high nibble then low. */
juce::StringArray resetFrameMessages()
{
    // Spelled out here and not taken from the code under test, so a changed byte in the sent frame
    // shows up as a mismatch.
    const juce::uint8 frame[] { 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                0x1d, 0x03, 0x00, 0x49, 0x02, 0x00, 0xbd };
    juce::StringArray messages;

    // Byte 0x1d becomes "9F 01 0D": its high nibble gives "1", padded to "01", and its low nibble
    // "d", padded and put in capitals. Without the padding the text would not match the two-digit
    // form in the log.
    for (auto byte : frame)
        messages.add ("9F " + juce::String::toHexString (byte >> 4).paddedLeft ('0', 2).toUpperCase()
                      + " " + juce::String::toHexString (byte & 0x0f).paddedLeft ('0', 2).toUpperCase());

    return messages;
}

/** The labels of the logged ports in the order their frames arrived; every frame must be whole
    and arrive in one piece. */
juce::StringArray framesReceived (const juce::StringArray& sends)
{
    const auto frame = resetFrameMessages();
    juce::StringArray labels;

    // Steps a whole frame at a time, so 34 messages yield two labels and an empty list yields
    // none.
    for (int i = 0; i < sends.size(); i += frame.size())
    {
        // The first message of a frame names the port that the other 16 must come from as well.
        const auto label = sends[i].upToFirstOccurrenceOf (": ", false, false);

        for (int j = 0; j < frame.size(); ++j)
        {
            // Comparing label and message together catches frames of two ports that are
            // interleaved. If the last frame is cut short, the index runs past the end, where a
            // JUCE StringArray returns an empty string, and that counts as a mismatch too.
            if (sends[i + j] != label + ": " + frame[j])
            {
                // ADD_FAILURE marks the test as failed but does not leave the function, so the
                // return hands back the labels of the frames that were whole.
                ADD_FAILURE() << "message " << (i + j) << " is \"" << sends[i + j] << "\", not byte " << j << " of a frame to " << label;
                return labels;
            }
        }

        labels.add (label);
    }

    return labels;
}

// Drops the pauses from a mixed log, keeping the order of the sends, because framesReceived counts
// on messages that follow one another directly.
juce::StringArray sendsIn (const juce::StringArray& events)
{
    juce::StringArray sends;

    for (const auto& e : events)
        if (! e.startsWith ("pause "))
            sends.add (e);

    return sends;
}

} // namespace

TEST_F (ShutdownReset, ClosingTheWizardSendsTheResetFrameWithItsPauses)
{
    addLoggedPort (kBootloaderPort, "boot-loader");
    makeWizard();
    logPauses();

    closeWizard();

    // A pause of 2 ms before each of the 17 messages, the first included, then 10 ms.
    juce::StringArray expected;

    for (const auto& message : resetFrameMessages())
    {
        expected.add ("pause 2");
        expected.add ("boot-loader: " + message);
    }

    // This closes a list of 35 entries: 17 pairs of pause and message, then the single longer
    // pause.
    expected.add ("pause 10");

    // Comparing the whole log, not just counts, also fails on an extra message or a pause in the
    // wrong place.
    EXPECT_EQ (log.entries(), expected);
    EXPECT_EQ (ports.countOpenOutputs (kBootloaderPort), 0) << "the output is closed again";
    EXPECT_EQ (ports.countOpenInputs (kBootloaderPort), 0);
    EXPECT_TRUE (prompts.shown.empty()) << "nothing is shown at shutdown";
}

TEST_F (ShutdownReset, EveryOutputCarryingTheUpgradePortNameIsResetInListOrder)
{
    // The rows fill these fields by position, so a new field belongs at the end, with a default.
    struct Output
    {
        juce::String name;
        bool refuses = false;
        bool inputOnly = false;
        // The device is handed the port list so that it can drop out of it during the reset. With
        // three such units at 0, 2 and 3, a loop that indexed the live list would reset the first
        // two and then step past the third, which has moved down to position 1.
        bool leavesWhenReset = false;
    };

    struct Row
    {
        const char* what;
        std::vector<Output> outputs;
        juce::StringArray reset; // labels "<position>", in the order their frames came
    };

    std::vector<Output> many;
    juce::StringArray manyReset;

    for (int i = 1; i <= 12; ++i)
    {
        many.push_back ({ i % 3 == 0 ? juce::String (" ") : juce::String ("USB Audio Device") });
        many.push_back ({ "Zentor firmware upgrade " + juce::String (i) });
        // The name just added sits at the last index, so the expected labels are the odd positions
        // 1, 3, 5 and so on up to 23.
        manyReset.add (juce::String ((int) many.size() - 1));
    }

    // clang-format off
    const Row rows[] {
        { "no unit in upgrade mode", { { "USB Audio Device" }, { "TARVEX K7 Kestrin Vale" }, { "zentor firmware upgrade" } }, {} },
        { "two units, in list order", { { "Zentor firmware upgrade 2" }, { "USB Audio Device" }, { "Zentor firmware upgrade" } },
          { "0", "2" } },
        { "names with further letters or digits glued on",
          { { "Zentor firmware upgrade2" }, { "XZentor firmware upgradeX" }, { "Zentor firmware upgrade (3)" } },
          { "0", "1", "2" } },
        { "blank names before it are skipped, not removed",
          { { "" }, { "   " }, { "\t" }, { "Zentor firmware upgrade" }, { " " } }, { "3" } },
        { "a refusing output is skipped, the next still reset",
          { { "Zentor firmware upgrade 1", true }, { "Zentor firmware upgrade 2" } }, { "1" } },
        { "duplicates: each output by its own position",
          { { "Zentor firmware upgrade" }, { "Zentor firmware upgrade" } }, { "0", "1" } },
        { "an input alone is no output", { { "Zentor firmware upgrade", false, true } }, {} },
        { "more than nine, among blank and other names", many, manyReset },
        { "units that leave the list as soon as they are reset",
          { { "Zentor firmware upgrade 1", false, false, true }, { "USB Audio Device" },
            { "Zentor firmware upgrade 2", false, false, true }, { "Zentor firmware upgrade 3", false, false, true },
            { "TARVEX K7 Kestrin Vale" } },
          { "0", "2", "3" } },
    };
    // clang-format on

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Kept so that the row's ports can be unplugged at its end by identity, as names may be
        // blank or occur twice.
        std::vector<sim::EndpointId> endpoints;

        for (size_t i = 0; i < row.outputs.size(); ++i)
        {
            auto layout = sim::EndpointLayout::named (row.outputs[i].name);
            layout.refusesToOpen = row.outputs[i].refuses;
            layout.hasOutput = ! row.outputs[i].inputOnly;
            // clang-format off
            endpoints.push_back (ports.plugIn (layout, std::make_shared<LoggingDevice> (log, juce::String ((int) i),
                                                                                        row.outputs[i].leavesWhenReset ? &ports : nullptr)));
            // clang-format on
        }

        makeWizard();
        logPauses();
        closeWizard();

        const auto events = log.entries();
        EXPECT_EQ (framesReceived (sendsIn (events)), row.reset);
        // Output that refuses to open must not cost a pause either, so the count follows the
        // frames sent and not the matching names.
        EXPECT_EQ (log.entriesOf ("pause 10").size(), row.reset.size()) << "one 10 ms pause per output reset";

        for (const auto& output : row.outputs)
            EXPECT_EQ (ports.countOpenOutputs (output.name), 0) << output.name;

        // Log and port list are shared by all rows. Entries left here would be read as frames of
        // the next row, and pause logging stays off until that row's wizard is built.
        log.clear();
        logPauses (false);

        // Outputs left plugged in would be reset again in the next row, under labels that its own
        // outputs use too.
        for (auto id : endpoints)
            ports.unplug (id);
    }
}

TEST_F (ShutdownReset, UnitsInTheirBootloaderAnswerByRestarting)
{
    // Each unit leaves the list of outputs as soon as it has its reset frame, while the others wait
    // for theirs; a unit in normal mode and a plain port follow them in the list.
    auto& first = plugInUnitInBootloader ("Zentor firmware upgrade");
    auto& second = plugInUnitInBootloader ("Zentor firmware upgrade 2");
    auto& glued = plugInUnitInBootloader ("Zentor firmware upgrade2");
    ports.addPort ("   ");
    auto& running = plugInUnit();
    addLoggedPort ("USB Audio Device", "USB Audio Device");

    makeWizard (kSupportedProductId);
    activate ("Zentor firmware upgrade2");
    ASSERT_EQ (prompts.lastMessageBox()->title, "Step 3") << "Activate refuses the glued name";

    closeWizard();

    // The units are checked one by one after a wait, because the report is of use only once the
    // restart into normal mode has happened.
    for (auto* unit : { &first, &second, &glued })
    {
        const auto name = unit->getConfig().upgradePortName;
        SCOPED_TRACE (name);
        EXPECT_TRUE (unit->waitForMode (sim::ControllerMode::normal, 5000));
        const auto report = unit->getReport();
        EXPECT_EQ (report.resetFrames, 1);
        EXPECT_EQ (report.resetPortNames, juce::StringArray (name));
        // The unit began in its boot-loader, so this single normal start is the one that the reset
        // caused.
        EXPECT_EQ (report.normalStarts, 1);
        EXPECT_TRUE (report.protocolErrors.isEmpty()) << report.protocolErrors.joinIntoString ("; ");
        EXPECT_TRUE (report.ignoredMessages.isEmpty()) << report.ignoredMessages.joinIntoString ("; ");
    }

    EXPECT_EQ (running.getReport().ignoredMessages.size(), 0) << "no frame went to a unit in normal mode";
    EXPECT_EQ (running.getMode(), sim::ControllerMode::normal);
    // Pauses are not being logged in this test, so any entry at all would be a message to the
    // plain port.
    EXPECT_TRUE (log.entries().isEmpty()) << "no frame went to another port: " << log.entries().joinIntoString ("; ");
}

TEST_F (ShutdownReset, ClosingRightAfterActivateReleasesTheSessionsPortsBeforeTheReset)
{
    // Where an output can be open only once at a time (the Windows MIDI API), the reset reaches
    // the unit only if the session let go of its output first.
    for (const auto exclusiveOutputs : { false, true })
    {
        SCOPED_TRACE (exclusiveOutputs ? "outputs open once at a time" : "outputs open any number of times");
        auto config = sim::ControllerConfig();
        config.startMode = sim::ControllerMode::bootloader;
        config.restartTimeMs = 0;
        config.exclusiveOutputs = exclusiveOutputs;
        auto& unit = plugInUnit (config);

        makeWizard (kSupportedProductId);
        activate (kBootloaderPort);
        ASSERT_EQ (wizard->getCurrentStep(), 2);
        ASSERT_TRUE (wizard->getMidiInputHandler()->arePortsOpen());

        // Holds the highest number of open outputs seen after any pause. A result of 2 would mean
        // that the session still held its output, and 0 that no pause fell while the reset's
        // output was open.
        int outputsOpenDuringReset = 0;
        clock.afterPause = [&] (int)
        { outputsOpenDuringReset = juce::jmax (outputsOpenDuringReset, ports.countOpenOutputs (kBootloaderPort)); };

        closeWizard();
        // The hook refers to a local variable of this pass, so it has to go before the pass ends.
        clock.afterPause = nullptr;

        EXPECT_EQ (outputsOpenDuringReset, 1) << "only the reset's own connection is open while it sends";
        ASSERT_TRUE (unit.waitForMode (sim::ControllerMode::normal));
        EXPECT_EQ (unit.getReport().resetFrames, 1);
        EXPECT_EQ (unit.getReport().connectFrames, 0);
        EXPECT_EQ (ports.countOpenInputs (kBootloaderPort), 0) << "the session's ports went with the wizard";
        EXPECT_EQ (ports.countOpenOutputs (kBootloaderPort), 0);

        // Destroys the unit that the local reference points to, so this comes last; the next pass
        // then starts with a fresh one.
        units.clear();
    }
}

TEST_F (ShutdownReset, ClosingAfterAnInterruptedUpgradeResetsTheUnitLeftInItsBootloader)
{
    // The unit takes its 2,000-byte application for whole only once every block is written.
    sim::ControllerConfig config;
    config.startMode = sim::ControllerMode::bootloader;
    config.restartTimeMs = 0;
    config.completeApplicationSize = 2000;
    auto& unit = plugInUnit (config);
    sim::FaultPlan plan;
    // Block 1 is the second block, as they count from 0. The unit stores it but stays silent, so
    // the upload stops with blocks 0 and 1 written.
    plan.replyFaults.push_back (sim::FaultPlan::noReplyTo (sim::FrameKind::block, 1));
    unit.setFaultPlan (plan);

    makeWizard (kSupportedProductId);
    activate (kBootloaderPort);
    ASSERT_EQ (wizard->getCurrentStep(), 2);

    // As long as the complete application size set above, so the image would count as whole if all
    // its blocks arrived.
    std::vector<juce::uint8> image (2000, 0x5a);
    juce::TemporaryFile file (".bin");
    ASSERT_TRUE (file.getFile().replaceWithData (image.data(), image.size()));
    loadImageFile (*wizard->getMidiInputHandler(), file.getFile());

    wizard->upgradeClicked();

    ASSERT_NE (prompts.lastMessageBox(), nullptr);
    ASSERT_EQ (prompts.lastMessageBox()->message, "Could not write new firmware");
    ASSERT_EQ (unit.getMode(), sim::ControllerMode::bootloader) << "the unit is stuck in its boot-loader";
    // The failed upgrade sends no reset itself, so the one counted after closing comes from the
    // shutdown.
    ASSERT_EQ (unit.getReport().resetFrames, 0);

    closeWizard();

    // Reset, it restarts; with two of its four blocks written, into its boot-loader again, where
    // the next Connect can finish the upgrade.
    ASSERT_TRUE (unit.waitFor ([] (const auto& report)
                               { return report.isSettled() && report.bootloaderStarts == 2; }));
    const auto report = unit.getReport();
    EXPECT_EQ (report.mode, sim::ControllerMode::bootloader);
    EXPECT_FALSE (report.applicationComplete);
    EXPECT_EQ (report.resetFrames, 1);
    EXPECT_EQ (report.resetPortNames, juce::StringArray (kBootloaderPort));
    EXPECT_EQ (report.blocksWritten, (std::vector<int> { 0, 1 })) << "block 1 was written, its answer lost";
    EXPECT_TRUE (report.protocolErrors.isEmpty()) << report.protocolErrors.joinIntoString ("; ");
}

// Both ports share one name, so the differing labels prove that each was opened by its own
// identity and not twice by name.
TEST_F (ShutdownReset, CanBeCalledOnItsOwnWithoutAWizard)
{
    addLoggedPort ("Zentor firmware upgrade", "a");
    addLoggedPort ("Zentor firmware upgrade", "b");

    resetBootloaderPorts ({ ports, clock, upgradeLock, {} });

    EXPECT_EQ (framesReceived (log.entries()), juce::StringArray ({ "a", "b" }));
    // The clock keeps the pause lengths even when they are not logged: 17 before the messages and
    // one after, for two ports, makes 36.
    EXPECT_EQ (clock.lengths().size(), 2u * (17u + 1u));
}
