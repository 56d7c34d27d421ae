/*
 * Feeds hand-written boot-loader frames to BootloaderDecoder one byte at a time and checks which
 * frames and errors come out. The checksums are written out as numbers, so the decoder is held
 * against known answers and not against its own arithmetic. The malformed cases put a good frame
 * after the bad one: exactly one error and one frame must come out, which shows both that the
 * decoder recovers and that it does not report the leftovers of a bad frame.
 */
#include "HandFrames.h"

#include "simulator/BootloaderDecoder.h"

#include <gtest/gtest.h>

namespace zentor::sim::test
{
namespace
{

struct Fed
{
    std::vector<BootloaderDecoder::Frame> frames;
    juce::StringArray errors;
};

// Keeps the frames and errors in separate lists, so their order relative to each other is lost;
// incomplete outcomes are dropped. The decoder belongs to the caller and keeps its state between
// calls, which lets a test feed one frame in two parts.
Fed feedAll (BootloaderDecoder& decoder, const Bytes& bytes)
{
    Fed fed;

    for (auto b : bytes)
    {
        const auto outcome = decoder.feed (b);

        if (outcome == BootloaderDecoder::Outcome::frame)
            fed.frames.push_back (decoder.getFrame());
        else if (outcome == BootloaderDecoder::Outcome::error)
            fed.errors.add (decoder.getError());
    }

    return fed;
}

// Works on a copy and does not correct the checksum. The index must lie inside the frame.
Bytes withByte (Bytes bytes, size_t index, juce::uint8 value)
{
    bytes[index] = value;
    return bytes;
}

Bytes oneTwelveThenZeros()
{
    Bytes data (512, 0x00);
    data[0] = 0x12;
    return data;
}

} // namespace

TEST (BootloaderDecoder, HandWrittenCommandFramesDecode)
{
    struct Case
    {
        Bytes frame;
        FrameKind kind;
        juce::uint8 parameter;
    };

    // clang-format off
    const Case cases[] = {
        { connectFrame(),  FrameKind::connect, 0x00 },
        { eraseFrame187(), FrameKind::erase,   0x70 },
        { preamble() + Bytes { 0x1d, 0x03, 0x00, 0x49, 0x00, 0x71, 0x2c }, FrameKind::erase, 0x71 },
        { resetFrame(),    FrameKind::reset,   0x00 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        BootloaderDecoder decoder;
        const auto fed = feedAll (decoder, c.frame);

        ASSERT_EQ (fed.frames.size(), 1u) << nameOf (c.kind);
        EXPECT_TRUE (fed.errors.isEmpty()) << fed.errors.joinIntoString ("; ");
        EXPECT_EQ (fed.frames[0].kind, c.kind);
        EXPECT_EQ (fed.frames[0].parameter, c.parameter);
        EXPECT_TRUE (fed.frames[0].data.empty());
    }
}

TEST (BootloaderDecoder, BlockChecksumsCoverHeaderAndData)
{
    // The frame is built with checksum 0x00, which adds nothing to the sum. Ten bytes of 0x55 give
    // 0x352, the fixed bytes 0x1D, 0x03 and 0x49 add 0x69, the command 0x01 and the data 0x12, in
    // all 0x3CE, of which the low byte stays. Block 123 adds 0x7B: 0xCE + 0x7B = 0x149, hence 0x49
    // below.
    EXPECT_EQ (sumOf (blockFrame (0, oneTwelveThenZeros(), 0x00)), 0xce); // the test's own sum agrees with the known answer

    struct Case
    {
        int number;
        juce::uint8 checksum;
        bool good;
    };

    // clang-format off
    const Case cases[] = {
        { 0,   0xce, true },
        { 123, 0x49, true },
        { 0,   0xcf, false },
        { 123, 0x48, false },
        { 123, 0xce, false },   // block 0's checksum on block 123
    };
    // clang-format on

    for (const auto& c : cases)
    {
        BootloaderDecoder decoder;
        const auto fed = feedAll (decoder, blockFrame (c.number, oneTwelveThenZeros(), c.checksum));

        if (c.good)
        {
            ASSERT_EQ (fed.frames.size(), 1u) << c.number;
            EXPECT_EQ (fed.frames[0].kind, FrameKind::block);
            EXPECT_EQ (fed.frames[0].parameter, c.number);
            EXPECT_EQ (fed.frames[0].data, oneTwelveThenZeros());
        }
        else
        {
            EXPECT_TRUE (fed.frames.empty());
            ASSERT_EQ (fed.errors.size(), 1) << c.number;
            EXPECT_TRUE (fed.errors[0].contains ("bad checksum of block frame")) << fed.errors[0];
        }
    }
}

TEST (BootloaderDecoder, EachMalformedFrameGivesOneErrorAndTheNextFrameStillDecodes)
{
    // Each bad frame has one thing wrong that must be named first. The short preamble carries
    // 0xE5, which is 0x3A less one 0x55, so its checksum is right for nine bytes and only the
    // length is at fault. The long preamble fails at its eleventh 0x55; the hunt must not reuse
    // the ten before it, or the rest of that frame would decode as a second connect.
    struct Case
    {
        const char* what;
        Bytes bad;
        const char* error;
    };

    // clang-format off
    const Case cases[] = {
        { "bad preamble",         withByte (connectFrame(), 3, 0x54),   "bad preamble: byte 3 is 0x54" },
        { "preamble too short",   Bytes (9, 0x55) + Bytes { 0x1d, 0x03, 0x00, 0x49, 0x7f, 0x00, 0xe5 }, "bad preamble: byte 9 is 0x1D" },
        { "preamble too long",    Bytes { 0x55 } + connectFrame(),       "bad fixed byte 10: 0x55 instead of 0x1D" },
        { "bad fixed byte",       withByte (connectFrame(), 11, 0x04),  "bad fixed byte 11: 0x04 instead of 0x03" },
        { "bad command checksum", withByte (connectFrame(), 16, 0x3b),  "bad checksum of connect frame: 0x3B instead of 0x3A" },
        { "bad reset checksum",   withByte (resetFrame(), 16, 0x00),    "bad checksum of reset frame: 0x00 instead of 0xBD" },
        { "unknown command",      withByte (connectFrame(), 14, 0x05),  "unknown command 0x05" },
        { "block byte 16",        withByte (blockFrame (0, Bytes (512, 0)), 16, 0x01), "block header byte 16 is 0x01" },
        { "bad block checksum",   blockFrame (2, Bytes (512, 0x55), 0x00), "bad checksum of block frame" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        BootloaderDecoder decoder;
        const auto fed = feedAll (decoder, c.bad + connectFrame());

        ASSERT_EQ (fed.errors.size(), 1) << c.what << ": " << fed.errors.joinIntoString ("; ");
        // Compared by its start only, so an error may go on with more detail.
        EXPECT_TRUE (fed.errors[0].startsWith (c.error)) << c.what << ": " << fed.errors[0];
        ASSERT_EQ (fed.frames.size(), 1u) << c.what;
        EXPECT_EQ (fed.frames[0].kind, FrameKind::connect) << c.what;
    }
}

TEST (BootloaderDecoder, AGarbageBurstGivesOneErrorAndTheDecoderResynchronises)
{
    BootloaderDecoder decoder;
    // Ends in a long run of 0x55: while hunting, the last ten of it make the preamble.
    const auto garbage = Bytes { 0x12, 0x55, 0x55, 0x1d, 0x00, 0xff, 0x55, 0x49 } + Bytes (25, 0x55);

    // Cut a block short: its remaining bytes and a long 0x55 run come before the next frame.
    auto cut = blockFrame (0, Bytes (512, 0x00));
    cut.resize (100);

    // The 25 bytes of 0x55 run straight into the ten of the erase frame. Outside a hunt such a run
    // is an error at byte 10; here it must be taken as a preamble that ends at 0x1D.
    const auto fed = feedAll (decoder, garbage + eraseFrame187() + resetFrame());

    ASSERT_EQ (fed.errors.size(), 1) << fed.errors.joinIntoString ("; ");
    EXPECT_TRUE (fed.errors[0].startsWith ("bad preamble: byte 0 is 0x12"));
    ASSERT_EQ (fed.frames.size(), 2u);
    EXPECT_EQ (fed.frames[0].kind, FrameKind::erase);
    EXPECT_EQ (fed.frames[1].kind, FrameKind::reset);

    // A block cut short swallows the next frame as data and fails its checksum; the one after decodes.
    BootloaderDecoder second;
    const Bytes tail (412, 0x00); // 83 data bytes were in the cut block, 17 in the connect frame
    // The 83 + 17 + 412 bytes fill the 512 of data, so the next 0x00 is read as the checksum. The
    // header sums to 0xBC and the swallowed connect frame to 0x74, which makes 0x30, so the 0x00
    // cannot match by chance.
    const auto afterCut = feedAll (second, cut + connectFrame() + tail + Bytes { 0x00 } + resetFrame());
    EXPECT_EQ (afterCut.errors.size(), 1) << afterCut.errors.joinIntoString ("; ");
    ASSERT_EQ (afterCut.frames.size(), 1u);
    EXPECT_EQ (afterCut.frames[0].kind, FrameKind::reset);
}

TEST (BootloaderDecoder, RejectDropsTheFrameInProgress)
{
    BootloaderDecoder decoder;
    const auto frame = connectFrame();
    const Bytes firstHalf (frame.begin(), frame.begin() + 8);
    const Bytes secondHalf (frame.begin() + 8, frame.end());

    auto fed = feedAll (decoder, firstHalf);
    EXPECT_EQ (decoder.getBytesIntoFrame(), 8);
    EXPECT_EQ (decoder.reject ("not a frame byte"), BootloaderDecoder::Outcome::error);
    EXPECT_TRUE (decoder.isHunting());

    // Rejected again while hunting: not reported twice.
    EXPECT_EQ (decoder.reject ("not a frame byte"), BootloaderDecoder::Outcome::incomplete);

    // The second half holds only two bytes of 0x55, so it passes silently during the hunt. Had the
    // first eight bytes been kept, it would have completed them and two frames would come out.
    fed = feedAll (decoder, secondHalf + connectFrame());
    EXPECT_TRUE (fed.errors.isEmpty());
    ASSERT_EQ (fed.frames.size(), 1u);
    EXPECT_FALSE (decoder.isHunting());
}

TEST (BootloaderDecoder, CountsTheBytesOfTheFrameInProgress)
{
    BootloaderDecoder decoder;
    const auto block = blockFrame (0, Bytes (512, 0x00));

    for (size_t i = 0; i < block.size(); ++i)
    {
        decoder.feed (block[i]);
        // Holds for the last byte as well: the count stays at 530 after a finished frame and
        // starts again with the next byte.
        ASSERT_EQ (decoder.getBytesIntoFrame(), static_cast<int> (i + 1));
    }

    decoder.feed (0x55);
    EXPECT_EQ (decoder.getBytesIntoFrame(), 1);
}

} // namespace zentor::sim::test
