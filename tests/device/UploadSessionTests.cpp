/*
 * Runs whole firmware uploads against a simulated unit and checks them from both ends: the failure
 * text and progress the session gives, and the frames, bytes and flash the unit reports. A typical
 * run plugs the unit in, opens the session, loads an image file, uploads and then looks at the
 * unit. Faults go into the plan before the unit is plugged in, since that call takes the plan. The
 * session works through connect, erase, blocks and reset, and stops at the first stage that fails.
 */
#include "UploadFixture.h"

#include <filesystem>

using namespace zentor;
using namespace zentor::testing;

namespace
{

using UploadSessionRuns = UploadFixture;

} // namespace

TEST_F (UploadSessionRuns, ImagesOfEverySizeLandInTheFlashByteForByte)
{
    // 512 and 63487 are the smallest and largest sizes accepted; 1000 leaves the last block part
    // full and 1024 fills it exactly.
    for (const auto size : { 512, 1000, 1024, 63487 })
    {
        plugInBootloader();
        auto& session = openSession();
        ASSERT_TRUE (session.arePortsOpen());

        const auto image = makeImage (size, size);
        loadImageFile (session, writeImage (image));
        ASSERT_EQ (session.getImageSize(), size);

        const auto failure = session.uploadFirmware();
        ASSERT_EQ (failure, std::nullopt) << size << ": " << failureText (failure);
        expectFlashHolds (image);

        const auto report = unit->getReport();
        // Rounds up to whole blocks: 1000 bytes give 1511 / 512 = 2, and 63487 give 124. Blocks
        // count from 0, so the last one written is then 123.
        const auto blocks = (size + 511) / 512;
        EXPECT_EQ ((int) report.blocksWritten.size(), blocks) << size;
        EXPECT_EQ (report.blocksWritten.back(), blocks - 1) << size;
        EXPECT_EQ (report.connectFrames, 1);
        EXPECT_EQ (report.eraseFrames, 1);
        EXPECT_EQ (report.resetFrames, 1);
        EXPECT_TRUE (unit->waitForMode (sim::ControllerMode::normal)) << "the unit restarts after the reset frame";

        // The session goes before the unit it talked to, and the next size starts with neither
        // left over.
        directSession.reset();
        unit.reset();
    }
}

// Both kinds of report land in one log, so the comparison also fixes their order across kinds: a
// stage's progress comes before its status. 1000 bytes take two blocks, and the progress moves by
// whole blocks, to 512 and then 1024.
TEST_F (UploadSessionRuns, StagesReportTheirProgressThenTheirStatusInOrder)
{
    plugInBootloader();
    auto& session = openSession();
    loadImageFile (session, writeImage (makeImage (1000)));

    ASSERT_EQ (session.uploadFirmware(), std::nullopt);

    // 1000 bytes: total 1003; reports 0, 1, 2, 512 and 1024, the last one above the total, as sent.
    // clang-format off
    EXPECT_EQ (log.getEntries(), juce::StringArray ({ "progress 0/1003", "status Connecting...",
                                                      "progress 1/1003", "status Erasing...",
                                                      "progress 2/1003", "status Installing...",
                                                      "progress 512/1003", "progress 1024/1003",
                                                      "status Resetting..." }));
    // clang-format on
}

TEST_F (UploadSessionRuns, AStrayEraseReplyDuringTheConnectStageIsNotTheEraseAnswer)
{
    // The unit answers the connect frame first with a stray erase-reply code and only then with
    // the connect reply, so the stray is in before the session moves on; the erase itself is never
    // answered, though carried out.
    using Action = sim::ReplyFault::Action;
    sim::FaultPlan plan;
    // The wrong code takes the place of the connect reply, so the stray 0x7F after it is what lets
    // the connect stage finish. Without that second fault the run would fail before it reached the
    // erase.
    plan.replyFaults.push_back ({ sim::FrameKind::connect, sim::ReplyFault::kEvery, Action::wrongCode, 0, 0x00 });
    plan.replyFaults.push_back ({ sim::FrameKind::connect, sim::ReplyFault::kEvery, Action::stray, 0, 0x7F });
    plan.replyFaults.push_back (sim::FaultPlan::noReplyTo (sim::FrameKind::erase));

    plugInBootloader (plan);
    auto& session = openSession();
    loadImageFile (session, writeImage (makeImage (2048)));

    EXPECT_EQ (failureText (session.uploadFirmware()), "Could not erase existing firmware");

    const auto report = unit->getReport();
    // One erase frame, although no answer came: the session gives up on the stage and does not
    // send the frame again.
    EXPECT_EQ (report.eraseFrames, 1);
    EXPECT_TRUE (report.blocksWritten.empty()) << "no block was sent on the strength of the stray";
}

TEST_F (UploadSessionRuns, RefusesBadImagesBeforeSendingAnything)
{
    plugInBootloader();
    auto& session = openSession();

    const auto sparse = folder.getFile().getChildFile ("huge.bin");
    folder.getFile().createDirectory();
    sparse.create();
    // The file has to exist before it can be resized. 4 GiB is 2^32 bytes, one more than 32 bits
    // can count, and resizing gives the file that length without the test writing the content.
    std::filesystem::resize_file (sparse.getFullPathName().toStdString(), 4ull << 30);

    // The first two sizes miss the accepted range by a single byte at each end, 511 and 63488.
    const juce::File files[] {
        writeImage (makeImage (511), "small.bin"),
        writeImage (makeImage (63488), "large.bin"),
        folder.getFile().getChildFile ("missing.bin"),
        sparse,
    };

    for (const auto& file : files)
    {
        loadImageFile (session, file);
        // One byte over the limit is enough to tell a file that is too large from the largest one
        // allowed, so the loaded size stays bounded even for the 4 GiB file.
        EXPECT_LE (session.getImageSize(), UploadSession::kMaxImageSize + 1)
            << "a file larger than the largest image is never read whole";

        EXPECT_EQ (failureText (session.uploadFirmware()), "Wrong file size, or cannot find this file!") << file.getFileName();
        // The session keeps the chosen file even when its image is refused or the file does not
        // exist.
        EXPECT_EQ (session.getImageFile(), file);
    }

    // Counted after all the refusals, so not even a connect frame went out for any of the files.
    EXPECT_EQ (unit->getReport().bytesReceived, 0);
}

TEST_F (UploadSessionRuns, PortChecksComeFirst)
{
    // Made by hand and not through openSession(), because the first check needs a session whose
    // ports were never opened.
    UploadSession session (ports, clock, kSupportedProductId, log); // nothing opened

    EXPECT_EQ (failureText (session.uploadFirmware()), "No MIDI Input device is open") << "even with no image";

    // An output without an input: the session names the missing input, and closing the ports
    // releases the output all the same.
    sim::EndpointLayout outputOnly = sim::EndpointLayout::named ("Zentor firmware upgrade");
    outputOnly.hasInput = false;
    ports.plugIn (outputOnly);
    session.openPorts ("Zentor firmware upgrade");
    EXPECT_TRUE (session.isOutputOpen());
    EXPECT_FALSE (session.arePortsOpen());
    EXPECT_EQ (failureText (session.uploadFirmware()), "No MIDI Input device is open");
    session.closePorts();
    EXPECT_FALSE (session.isOutputOpen());
    // Asks the ports as well as the session, so an output that the session forgot but did not
    // release would show.
    EXPECT_EQ (ports.countOpenOutputs ("Zentor firmware upgrade"), 0);

    sim::EndpointLayout inputOnly = sim::EndpointLayout::named ("Zentor upgrade input only");
    inputOnly.hasOutput = false;
    ports.plugIn (inputOnly);
    // The same session now opens another port. With both directions closed the message named the
    // input, so the output is looked at second and the image after both.
    session.openPorts ("Zentor upgrade input only");
    EXPECT_TRUE (session.isInputOpen());
    EXPECT_FALSE (session.isOutputOpen());
    EXPECT_EQ (failureText (session.uploadFirmware()), "No MIDI Output device is open");
}

TEST_F (UploadSessionRuns, RepliesInOtherFormsAndExtraRepliesAreHandledAsTheyRead)
{
    using Action = sim::ReplyFault::Action;

    // A reply counts by its second byte, whatever the message: a Control Change reply works;
    // duplicates and strays do not disturb the order of the session.
    sim::FaultPlan plan;
    plan.replyFaults.push_back ({ sim::FrameKind::connect, sim::ReplyFault::kEvery, Action::asControlChange });
    plan.replyFaults.push_back ({ sim::FrameKind::block, 0, Action::duplicate });
    // The strays carry codes that the running stage does not wait for: 0x05 while a block is
    // written, 0x7F while the erase is under way. Neither may end the stage or fail it.
    plan.replyFaults.push_back ({ sim::FrameKind::block, 1, Action::stray, 0, 0x05 });
    plan.replyFaults.push_back ({ sim::FrameKind::erase, sim::ReplyFault::kEvery, Action::stray, 0, 0x7F });
    plugInBootloader (plan);

    auto& session = openSession();
    const auto image = makeImage (2048);
    loadImageFile (session, writeImage (image));
    ASSERT_EQ (session.uploadFirmware(), std::nullopt);
    // A returned success alone would not show a block lost to a reply counted twice; the flash
    // does.
    expectFlashHolds (image);
}

TEST_F (UploadSessionRuns, AOneByteReplyCarriesNoCode)
{
    sim::FaultPlan plan;
    // The unit does answer, but a message of one byte has no second byte to read a code from, so
    // the connect stage ends as if no reply had come.
    plan.replyFaults.push_back ({ sim::FrameKind::connect, sim::ReplyFault::kEvery, sim::ReplyFault::Action::asOneByte });
    plugInBootloader (plan);

    auto& session = openSession();
    loadImageFile (session, writeImage (makeImage (512)));
    EXPECT_EQ (failureText (session.uploadFirmware()), "Could not connect to hardware");
}

TEST_F (UploadSessionRuns, UnpluggedInTheMiddleOfABlockFailsWithoutHanging)
{
    sim::FaultPlan plan;
    // 4096 bytes make eight blocks, so the unit vanishes with blocks still to come, 200 bytes into
    // a frame of 530.
    plan.vanishInBlock = 2;
    plan.vanishAfterBytes = 200;
    plugInBootloader (plan);

    auto& session = openSession();
    loadImageFile (session, writeImage (makeImage (4096)));
    EXPECT_EQ (failureText (session.uploadFirmware()), "Could not write new firmware");
    EXPECT_EQ (unit->getMode(), sim::ControllerMode::unplugged);

    // Closing has to work even though the unit behind the ports is gone.
    session.closePorts();
    EXPECT_FALSE (session.arePortsOpen());
}
