/*
 * Drives BootloaderSession with ready-made frames, leaving out the decoder, and checks replies,
 * flash contents and the order it insists on: connect, erase, then blocks counting up from 0. The
 * expected block number shows the state from outside: -1 until an erase is accepted, then the
 * number of the next block. Refused frames must leave both that number and the flash as they were,
 * while a reset is taken in any state.
 */
#include "HandFrames.h"

#include "simulator/BootloaderSession.h"

#include <gtest/gtest.h>

namespace zentor::sim::test
{
namespace
{

BootloaderDecoder::Frame command (FrameKind kind, juce::uint8 parameter = 0x00)
{
    BootloaderDecoder::Frame frame;
    frame.kind = kind;
    frame.parameter = parameter;
    return frame;
}

// The number is cut to one byte, so it must stay within 0 to 255; the tests go up to 128.
BootloaderDecoder::Frame block (int number)
{
    auto frame = command (FrameKind::block, static_cast<juce::uint8> (number));
    frame.data = blockData (number);
    return frame;
}

BootloaderDecoder::Frame erase187()
{
    return command (FrameKind::erase, 0x70);
}

} // namespace

TEST (BootloaderSession, AWholeSessionFillsTheFlashBlockByBlock)
{
    // The first argument is the erase parameter the session accepts, the second the byte the flash
    // is filled with at the start. With 0x00 there, the 0xFF found behind the last block can only
    // come from the erase.
    BootloaderSession session (0x70, 0x00);
    std::vector<int> codes;

    for (const auto& frame : { command (FrameKind::connect), erase187(), block (0), block (1), block (2), command (FrameKind::reset) })
    {
        const auto outcome = session.handle (frame);
        ASSERT_TRUE (outcome.accepted) << outcome.error;
        codes.push_back (outcome.replyCode);
    }

    EXPECT_EQ (codes, (std::vector<int> { 0x7f, 0x00, 0x01, 0x01, 0x01, 0x02 }));

    const auto& flash = session.getFlash();
    ASSERT_EQ (flash.size(), 65536u);

    for (int n = 0; n < 3; ++n)
        EXPECT_EQ (Bytes (flash.begin() + n * 512, flash.begin() + (n + 1) * 512), blockData (n)) << n;

    // Block n goes to address n * 512, so blocks 0 to 2 end at 1535. The reset at the end of the
    // session has not cleared this value or the flash.
    EXPECT_EQ (session.getHighestWrittenAddress(), 3 * 512 - 1);
    EXPECT_TRUE (std::all_of (flash.begin() + 3 * 512, flash.end(), [] (auto b)
                              { return b == 0xff; }));
}

TEST (BootloaderSession, EraseWipesTheOldFirmware)
{
    // Starts from 0xA5, which differs from the erased 0xFF, so a wipe that did nothing would show.
    BootloaderSession session (0x70, 0xa5);
    EXPECT_EQ (session.getFlash().front(), 0xa5);
    EXPECT_EQ (session.getExpectedBlock(), -1);

    session.handle (command (FrameKind::connect));
    ASSERT_TRUE (session.handle (erase187()).accepted);

    EXPECT_TRUE (std::all_of (session.getFlash().begin(), session.getFlash().end(), [] (auto b)
                              { return b == 0xff; }));
    EXPECT_EQ (session.getHighestWrittenAddress(), -1);
    EXPECT_EQ (session.getExpectedBlock(), 0);
}

TEST (BootloaderSession, FramesOutOfOrderOrWithWrongParametersAreRefusedAndChangeNothing)
{
    using Frames = std::vector<BootloaderDecoder::Frame>;

    // The frames in before must all be accepted; only the last one is refused. A block sent
    // without any session gives the same error as one sent after connect alone, because the
    // missing erase is what counts.
    struct Case
    {
        const char* what;
        Frames before;
        BootloaderDecoder::Frame frame;
        const char* error;
        int expectedBlockAfter;
    };

    const auto connect = command (FrameKind::connect);

    // clang-format off
    const Case cases[] = {
        { "block before erase",        { connect },                                  block (0),  "block 0 before erase", -1 },
        { "block without a session",   {},                                           block (0),  "block 0 before erase", -1 },
        { "erase before connect",      {},                                           erase187(), "erase before connect", -1 },
        { "erase parameter",           { connect },                                  command (FrameKind::erase, 0x71), "erase with parameter 0x71, not 0x70", -1 },
        { "block skipped",             { connect, erase187(), block (0) },           block (2),  "block 2 out of order: expected block 1", 1 },
        { "block repeated",            { connect, erase187(), block (0), block (1) }, block (1), "block 1 out of order: expected block 2", 2 },
        { "block first not 0",         { connect, erase187() },                      block (1),  "block 1 out of order: expected block 0", 0 },
        { "second erase",              { connect, erase187(), block (0) },           erase187(), "erase after blocks were written", 1 },
        { "connect parameter",         {},                                           command (FrameKind::connect, 0x01), "connect with parameter 0x01, not 0x00", -1 },
        { "reset parameter",           { connect, erase187() },                      command (FrameKind::reset, 0x01), "reset with parameter 0x01, not 0x00", 0 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        BootloaderSession session (0x70, 0x00);

        for (const auto& frame : c.before)
            ASSERT_TRUE (session.handle (frame).accepted) << c.what;

        // A copy, so it keeps the contents from before the refused frame. In the cases without an
        // accepted erase the flash is still 0x00, so an erase that was refused but wiped anyway
        // would be noticed.
        const auto flashBefore = session.getFlash();
        const auto outcome = session.handle (c.frame);

        EXPECT_FALSE (outcome.accepted) << c.what;
        EXPECT_EQ (outcome.error, c.error) << c.what;
        EXPECT_EQ (session.getExpectedBlock(), c.expectedBlockAfter) << c.what;
        EXPECT_EQ (session.getFlash(), flashBefore) << c.what;
    }
}

TEST (BootloaderSession, BlocksBeyondTheFlashAreRefused)
{
    BootloaderSession session (0x70, 0x00);
    session.handle (command (FrameKind::connect));
    session.handle (erase187());

    // 128 blocks of 512 bytes fill the 65536 exactly. Block 128 is next in order, so only its
    // address, 65536, can be the reason for the refusal.
    for (int n = 0; n < 128; ++n)
        ASSERT_TRUE (session.handle (block (n)).accepted) << n;

    EXPECT_EQ (session.getHighestWrittenAddress(), 65535);
    const auto outcome = session.handle (block (128));
    EXPECT_FALSE (outcome.accepted);
    EXPECT_EQ (outcome.error, "block 128 lies beyond the flash");
}

TEST (BootloaderSession, ResetIsAcceptedAtAnyTimeAndEndsTheSession)
{
    const std::vector<std::vector<BootloaderDecoder::Frame>> histories {
        {},
        { command (FrameKind::connect) },
        { command (FrameKind::connect), erase187(), block (0) },
    };

    for (const auto& history : histories)
    {
        BootloaderSession session (0x70, 0x00);

        for (const auto& frame : history)
            session.handle (frame);

        const auto outcome = session.handle (command (FrameKind::reset));
        ASSERT_TRUE (outcome.accepted) << history.size();
        EXPECT_EQ (outcome.replyCode, 0x02);
        EXPECT_EQ (session.getExpectedBlock(), -1);
        // After the longest history block 1 would have been next in order, so its refusal shows
        // that the reset closed the session and not that the number was wrong.
        EXPECT_FALSE (session.handle (block (static_cast<int> (history.size()) > 2 ? 1 : 0)).accepted);
    }
}

TEST (BootloaderSession, ConnectStartsAFreshSessionThatNeedsAnotherErase)
{
    BootloaderSession session (0x70, 0x00);
    session.handle (command (FrameKind::connect));
    session.handle (erase187());
    session.handle (block (0));

    ASSERT_TRUE (session.handle (command (FrameKind::connect)).accepted);
    // Block 1 would have followed block 0 in the old session. The error names the missing erase
    // and not the order, so connect has dropped the earlier progress.
    EXPECT_EQ (session.handle (block (1)).error, "block 1 before erase");
    ASSERT_TRUE (session.handle (erase187()).accepted);
    EXPECT_TRUE (session.handle (block (0)).accepted);

    // A restart of the boot-loader keeps the flash but not the session.
    session.restart();
    // The restart comes after block 0 was accepted, when block 1 was expected, so -1 shows the
    // progress is gone.
    EXPECT_EQ (session.getExpectedBlock(), -1);
    EXPECT_EQ (Bytes (session.getFlash().begin(), session.getFlash().begin() + 512), blockData (0));
}

} // namespace zentor::sim::test
