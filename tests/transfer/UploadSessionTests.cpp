/*
 * Runs firmware uploads from the wizard's MIDI session to a simulated boot-loader and checks both
 * ends: the result and status the session gives, and the flash, frames and blocks the unit
 * reports. A fault plan goes in when the unit is plugged in, before the Activate step opens the
 * ports, so it already governs the first reply. An image is then loaded and uploaded. The
 * fixture's clock samples the wizard at each poll of the message loop, which is how the stages in
 * between become visible.
 */
#include "UploadFixture.h"

using namespace zentor;
using namespace zentor::testing;

namespace
{

using UploadSession = UploadFixture;

} // namespace

TEST_F (UploadSession, ImagesOfEverySizeLandInTheFlashByteForByte)
{
    // 512 and 1024 fill their blocks exactly, 1000 leaves 24 filler bytes in its second block, and
    // 63487 leaves a single one in its 124th. 512 and 63487 are also the outermost sizes accepted:
    // the refusal test below uses 511 and 63488.
    for (const auto size : { 512, 1000, 1024, 63487 })
    {
        plugInBootloader();
        auto& session = activate();
        ASSERT_TRUE (session.arePortsOpen());

        // The size doubles as the random seed, so each pass has its own bytes and a failure can be
        // repeated.
        const auto image = makeImage (size, size);
        session.loadFirmwareImage (writeImage (image));
        ASSERT_EQ (session.getImageSize(), size);

        const auto result = session.uploadFirmware();
        ASSERT_TRUE (result.wasOk()) << size << ": " << result.getErrorMessage();
        expectFlashHolds (image);

        const auto report = unit->getReport();
        // Rounds up to whole blocks: 1000 + 511 = 1511, and 1511 / 512 gives 2. Blocks count from
        // 0, so the last one written is then number 1.
        const auto blocks = (size + 511) / 512;
        EXPECT_EQ ((int) report.blocksWritten.size(), blocks) << size;
        EXPECT_EQ (report.blocksWritten.back(), blocks - 1) << size;
        EXPECT_EQ (report.connectFrames, 1);
        EXPECT_EQ (report.eraseFrames, 1);
        EXPECT_EQ (report.resetFrames, 1);
        EXPECT_TRUE (unit->waitForMode (sim::ControllerMode::normal)) << "the unit restarts after the reset frame";

        // activate() makes a wizard only when there is none, so without this reset the next pass
        // would go on with the old session. The wizard goes before the unit, as in TearDown().
        wizard.reset();
        unit.reset();
    }
}

TEST_F (UploadSession, StagesReportTheirStatusAndProgress)
{
    sim::FaultPlan plan;
    plan.commandServiceMs = 5;   // each answer comes after the session has started to wait for it
    plan.blockServiceMs = 5;
    plugInBootloader (plan);
    auto& session = activate();
    session.loadFirmwareImage (writeImage (makeImage (1000)));

    // Drops whatever the Activate step recorded, so that the first stage seen belongs to the
    // upload.
    clock.polls.clear();
    ASSERT_TRUE (session.uploadFirmware().wasOk());

    // 1000 bytes: total 1003; reports 0, 1, 2, 512 and 1024, the last one above the total, which
    // the bar shows as full: above 1.0 it would spin without a percentage.
    const auto stages = clock.stages();
    // Must stop the test on failure, since the lines below index up to stages[4]. stages() merges
    // only neighbouring equal polls, so the number of polls spent in one stage does not matter.
    ASSERT_EQ (stages.size(), 5u);
    EXPECT_EQ (stages[0].status, "Connecting...");
    EXPECT_DOUBLE_EQ (stages[0].progress, 0.8);
    EXPECT_EQ (stages[1].status, "Erasing...");
    // The upload owns the last fifth of the bar. Evaluated from the left, 0.2 * 1 / 1003 stays in
    // floating point and gives about 0.8002; a bracketed 1 / 1003 would be integer division and
    // give 0.
    EXPECT_DOUBLE_EQ (stages[1].progress, 0.8 + 0.2 * 1 / 1003);
    EXPECT_EQ (stages[2].status, "Installing...");
    EXPECT_DOUBLE_EQ (stages[2].progress, 0.8 + 0.2 * 2 / 1003);

    // Block 1 is awaited with the report of block 0; the reset with that of block 1.
    EXPECT_EQ (stages[3].status, "Installing...");
    // 0.2 * 512 / 1003 is about 0.1021, so the bar stands near 0.9021.
    EXPECT_DOUBLE_EQ (stages[3].progress, 0.8 + 0.2 * 512 / 1003);
    EXPECT_EQ (stages[4].status, "Resetting...");
    EXPECT_DOUBLE_EQ (stages[4].progress, 1.0);
    EXPECT_DOUBLE_EQ (wizard->getProgress(), 1.0);

    for (const auto& poll : clock.polls)
        EXPECT_LE (poll.progress, 1.0) << poll.status;
}

TEST_F (UploadSession, AStrayEraseReplyDuringTheConnectStageIsNotTheEraseAnswer)
{
    // The unit answers the connect frame first with a stray erase-reply code and only then with
    // the connect reply, so the stray is in before the session moves on; the erase itself is never
    // answered, though carried out.
    using Action = sim::ReplyFault::Action;
    sim::FaultPlan plan;
    plan.replyFaults.push_back ({ sim::FrameKind::connect, sim::ReplyFault::kEvery, Action::wrongCode, 0, 0x00 });
    plan.replyFaults.push_back ({ sim::FrameKind::connect, sim::ReplyFault::kEvery, Action::stray, 0, 0x7F });
    // With the real erase reply silenced, the stray is all that could pass for one: had the
    // session accepted it, the upload would have moved on to the blocks.
    plan.replyFaults.push_back (sim::FaultPlan::noReplyTo (sim::FrameKind::erase));

    plugInBootloader (plan);
    auto& session = activate();
    session.loadFirmwareImage (writeImage (makeImage (2048)));

    EXPECT_EQ (session.uploadFirmware().getErrorMessage(), "Could not erase existing firmware");

    const auto report = unit->getReport();
    // Shows that the session got past the connect stage and did send its erase frame.
    EXPECT_EQ (report.eraseFrames, 1);
    EXPECT_TRUE (report.blocksWritten.empty()) << "no block was sent on the strength of the stray";
}

TEST_F (UploadSession, RefusesBadImagesBeforeSendingAnything)
{
    plugInBootloader();
    auto& session = activate();

    const auto sparse = folder.getFile().getChildFile ("huge.bin");
    // The temporary folder does not exist yet, and resize_file() needs an existing file to
    // stretch.
    folder.getFile().createDirectory();
    sparse.create();
    // 4 GiB is 4294967296 bytes, more than 32 bits can hold: a size cut down to 32 bits would read
    // as 0. The ull suffix keeps the shift itself from overflowing.
    std::filesystem::resize_file (sparse.getFullPathName().toStdString(), 4ull << 30);

    const juce::File files[] {
        writeImage (makeImage (511), "small.bin"),
        writeImage (makeImage (63488), "large.bin"),
        folder.getFile().getChildFile ("missing.bin"),
        sparse,
    };

    for (const auto& file : files)
    {
        // One session takes all the files in turn, so each load has to replace what the one before
        // it left.
        session.loadFirmwareImage (file);
        EXPECT_LE (session.getImageSize(), FirmwareUpgradeComponent::MidiInputHandler::kMaxImageSize + 1)
            << "a file larger than the largest image is never read whole";

        const auto result = session.uploadFirmware();
        EXPECT_EQ (result.getErrorMessage(), "Wrong file size, or cannot find this file!") << file.getFileName();
        EXPECT_EQ (session.getImageFile(), file);
    }

    // Covers all the attempts together: not even a connect frame went out.
    EXPECT_EQ (unit->getReport().bytesReceived, 0);
}

TEST_F (UploadSession, PortChecksComeFirst)
{
    makeWizard();
    prompts.dismissDeviceDialog();
    wizard->activateClicked();   // creates the session, opens nothing
    auto& session = *wizard->getMidiInputHandler();

    EXPECT_EQ (session.uploadFirmware().getErrorMessage(), "No MIDI Input device is open") << "even with no image";

    // An output without an input: the session names the missing input, and closing the ports
    // releases the output all the same.
    sim::EndpointLayout outputOnly = sim::EndpointLayout::named ("Zentor firmware upgrade");
    outputOnly.hasInput = false;
    ports.plugIn (outputOnly);
    session.openPorts ("Zentor firmware upgrade");
    EXPECT_TRUE (session.isOutputOpen());
    EXPECT_FALSE (session.arePortsOpen());
    EXPECT_EQ (session.uploadFirmware().getErrorMessage(), "No MIDI Input device is open");
    session.closePorts();
    EXPECT_FALSE (session.isOutputOpen());
    // Asks the virtual ports themselves, so the release does not rest on the session's own word.
    EXPECT_EQ (ports.countOpenOutputs ("Zentor firmware upgrade"), 0);

    // Needs a name of its own, because the output-only endpoint above is still plugged in.
    sim::EndpointLayout inputOnly = sim::EndpointLayout::named ("Zentor upgrade input only");
    inputOnly.hasOutput = false;
    ports.plugIn (inputOnly);
    session.openPorts ("Zentor upgrade input only");
    EXPECT_TRUE (session.isInputOpen());
    EXPECT_FALSE (session.isOutputOpen());
    // The input is checked first, so this message can appear only once an input is open.
    EXPECT_EQ (session.uploadFirmware().getErrorMessage(), "No MIDI Output device is open");
}

TEST_F (UploadSession, RepliesInOtherFormsAndExtraRepliesAreHandledAsTheyRead)
{
    using Action = sim::ReplyFault::Action;

    // A reply counts by its second byte, whatever the message: a Control Change reply works;
    // duplicates and strays do not disturb the order of the session.
    sim::FaultPlan plan;
    plan.replyFaults.push_back ({ sim::FrameKind::connect, sim::ReplyFault::kEvery, Action::asControlChange });
    plan.replyFaults.push_back ({ sim::FrameKind::block, 0, Action::duplicate });
    plan.replyFaults.push_back ({ sim::FrameKind::block, 1, Action::stray, 0, 0x05 });
    plan.replyFaults.push_back ({ sim::FrameKind::erase, sim::ReplyFault::kEvery, Action::stray, 0, 0x7F });
    plugInBootloader (plan);

    auto& session = activate();
    // Four blocks: two more follow the pair with extra replies, so a surplus reply taken for a
    // later block's answer would have room to upset the order. expectFlashHolds() also fails on
    // any protocol error the unit noted.
    const auto image = makeImage (2048);
    session.loadFirmwareImage (writeImage (image));
    ASSERT_TRUE (session.uploadFirmware().wasOk());
    expectFlashHolds (image);
}

TEST_F (UploadSession, AOneByteReplyCarriesNoCode)
{
    sim::FaultPlan plan;
    // The code is read from a reply's second byte, so this reply arrives but the connect stage
    // ends as if unanswered.
    plan.replyFaults.push_back ({ sim::FrameKind::connect, sim::ReplyFault::kEvery, sim::ReplyFault::Action::asOneByte });
    plugInBootloader (plan);

    auto& session = activate();
    session.loadFirmwareImage (writeImage (makeImage (512)));
    EXPECT_EQ (session.uploadFirmware().getErrorMessage(), "Could not connect to hardware");
}

TEST_F (UploadSession, UnpluggedInTheMiddleOfABlockFailsWithoutHanging)
{
    sim::FaultPlan plan;
    plan.vanishInBlock = 2;
    plan.vanishAfterBytes = 200;
    plugInBootloader (plan);

    auto& session = activate();
    // 4096 bytes make eight blocks, so plenty is left to send when the unit vanishes.
    session.loadFirmwareImage (writeImage (makeImage (4096)));
    EXPECT_EQ (session.uploadFirmware().getErrorMessage(), "Could not write new firmware");
    EXPECT_EQ (unit->getMode(), sim::ControllerMode::unplugged);

    // Closing must still work when the device behind the ports has gone.
    session.closePorts();
    EXPECT_FALSE (session.arePortsOpen());
}

TEST_F (UploadSession, ASecondSessionNeedsTheActivateStepAgain)
{
    plugInBootloader();
    makeWizard();
    prompts.chooseDeviceNamed ("Zentor firmware upgrade");
    wizard->activateClicked();
    wizard->getMidiInputHandler()->loadFirmwareImage (writeImage (makeImage (600)));

    wizard->upgradeClicked();
    ASSERT_EQ (prompts.lastMessageBox()->title, "Firmware Upgrade Success");
    EXPECT_FALSE (wizard->getMidiInputHandler()->arePortsOpen());

    // The first upgrade closed the ports but kept the image, so this click fails on the port check
    // alone.
    wizard->upgradeClicked();
    EXPECT_EQ (prompts.lastMessageBox()->message, "No MIDI Input device is open");
    EXPECT_EQ (wizard->getMidiInputHandler()->getImageSize(), 600) << "the image stays loaded";
}
