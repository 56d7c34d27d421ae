/*
 * Pins the bytes that go to the device and the way its replies are read. Frames are built whole,
 * with a checksum as their last byte, and sendFrame then turns each byte into one three-byte MIDI
 * message that carries its two halves. Command frames have 17 bytes and block frames 530: a
 * 17-byte header, 512 bytes of image and the checksum. The expected values are written out as
 * numbers, so a change in layout, padding or checksum shows up as a differing byte.
 */
#include "TestClock.h"
#include "device/WireProtocol.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zentor;

namespace
{

// Widens the bytes to int, so they compare with plain number lists and a failure prints them as
// numbers, not characters. The two pointers select the vector's range constructor.
std::vector<int> bytesOf (const juce::MidiMessage& m)
{
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}

// Drops the ten leading 0x55 bytes, which are checked on the templates instead. The frame must
// have at least ten bytes.
std::vector<int> tail (const Frame& frame)
{
    return { frame.begin() + 10, frame.end() };
}

// Keeps the raw bytes of each message in sending order, so both the count and the content can be
// checked.
class RecordingOutput final : public MidiOutputPort
{
public:
    void sendMessageNow (const juce::MidiMessage& message) override { sent.push_back (bytesOf (message)); }
    std::vector<std::vector<int>> sent;
};

} // namespace

TEST (WireProtocol, EnterUpgradeModeMessages)
{
    // clang-format off
    const struct { int product; std::vector<int> expected; } cases[] {
        { 187, { 0xF0, 0x1D, 0x03, 0x01, 0x3B, 0x00, 0x7F, 0x7F, 0xF7 } },
        { 157, { 0xF0, 0x1D, 0x03, 0x00, 0x75, 0x00, 0x7F, 0x7E, 0xF7 } },
        { 158, { 0xF0, 0x1D, 0x03, 0x00, 0x75, 0x00, 0x7F, 0x7E, 0xF7 } },
        { 117, { 0xF0, 0x1D, 0x03, 0x00, 0x75, 0x00, 0x7F, 0x7F, 0xF7 } },
        { 112, { 0xF0, 0x1D, 0x03, 0x00, 0x6E, 0x00, 0x7F, 0x7F, 0xF7 } },
        { 177, { 0xF0, 0x1D, 0x03, 0x01, 0x30, 0x00, 0x7F, 0x7F, 0xF7 } },
        { 89,  { 0xF0, 0x1D, 0x03, 0x00, 0x4F, 0x00, 0x7F, 0x7F, 0xF7 } },
        { 2000, { 0xF0, 0x1D, 0x03, 0x0F, 0x50, 0x00, 0x7F, 0x7F, 0xF7 } },
        // Wider than 14 bits: masked, so that every data byte stays below 0x80.
        { 0x4000 + 187, { 0xF0, 0x1D, 0x03, 0x01, 0x3B, 0x00, 0x7F, 0x7F, 0xF7 } },
        { -1, { 0xF0, 0x1D, 0x03, 0x7F, 0x7F, 0x00, 0x7F, 0x7F, 0xF7 } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        // The number goes out as two 7-bit halves, high half first: 187 = 1 * 128 + 59 gives 0x01,
        // 0x3B. 157 and 117 both send 0x75 but differ in the byte before 0xF7, so that byte is
        // chosen from the product itself, before it is mapped to its shared number.
        const auto message = enterUpgradeModeMessage (c.product);
        EXPECT_EQ (bytesOf (message), c.expected) << c.product;
        EXPECT_TRUE (message.isSysEx()) << c.product;
        EXPECT_EQ (message.getTimeStamp(), 0.0);
    }
}

TEST (WireProtocol, ProductNumberMapping)
{
    const std::pair<int, int> cases[] {
        { 110, 110 },
        { 111, 110 },
        { 112, 110 },
        { 113, 110 },
        { 114, 110 },
        { 126, 110 },
        { 176, 176 },
        { 177, 176 },
        { 79, 79 },
        { 89, 79 },
        { 157, 117 },
        { 158, 117 },
        { 187, 187 },
        { 115, 115 },
        { 2000, 2000 },
        { 0, 0 },
    };

    // Several products share one number in the upgrade message, and a product outside the groups
    // keeps its own: 115 stays 115 although its neighbours 114 and 126 become 110.
    for (auto [product, number] : cases)
        EXPECT_EQ (upgradeModeProductId (product), number) << product;
}

TEST (WireProtocol, CommandFramesByteForByte)
{
    // The checksum covers the leading bytes too: ten times 0x55 is 850, and 0x1D + 0x03 + 0x00 +
    // 0x49 adds 105, which leaves 0xBB modulo 256. Adding 0x7F for connect gives 0x13A, kept as
    // 0x3A.
    EXPECT_EQ (tail (makeCommandFrame (kConnectFrame, 0x00)), (std::vector<int> { 0x1D, 0x03, 0x00, 0x49, 0x7F, 0x00, 0x3A }));
    EXPECT_EQ (tail (makeCommandFrame (kEraseFrame, 0x70)), (std::vector<int> { 0x1D, 0x03, 0x00, 0x49, 0x00, 0x70, 0x2B }));
    EXPECT_EQ (tail (makeCommandFrame (kEraseFrame, 0x71)), (std::vector<int> { 0x1D, 0x03, 0x00, 0x49, 0x00, 0x71, 0x2C }));
    EXPECT_EQ (tail (makeCommandFrame (kResetFrame, 0x00)), (std::vector<int> { 0x1D, 0x03, 0x00, 0x49, 0x02, 0x00, 0xBD }));

    for (const auto* frameTemplate : { &kConnectFrame, &kEraseFrame, &kBlockHeader, &kResetFrame })
    {
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ ((*frameTemplate)[(size_t) i], 0x55);

        // Byte 16 is where makeCommandFrame puts the checksum; in a block frame it stays 0 and the
        // image data starts right after it.
        EXPECT_EQ ((*frameTemplate)[16], 0x00) << "templates carry no checksum";
    }

    EXPECT_EQ (kBlockHeader[14], 0x01);
}

TEST (WireProtocol, EraseParameterPerProduct)
{
    // Products 0 to 199 have an entry. A number outside that range must get 0x70 without touching
    // the table; -106 is a telling case, as wrapping it by 200 would land on 94 and give 0x71.
    EXPECT_EQ (kEraseParameterTable.size(), 200u);

    for (int product = 0; product < 200; ++product)
        EXPECT_EQ (kEraseParameterTable[(size_t) product], (product == 94 || product == 130) ? 0x71 : 0x70) << product;

    // clang-format off
    const std::pair<int, int> cases[] { { 94, 0x71 }, { 130, 0x71 }, { 187, 0x70 }, { 0, 0x70 }, { 199, 0x70 },
                                        { 200, 0x70 }, { 2000, 0x70 }, { -1, 0x70 }, { -106, 0x70 } };
    // clang-format on

    for (auto [product, parameter] : cases)
        EXPECT_EQ (eraseParameterFor (product), parameter) << product;

    EXPECT_EQ (makeCommandFrame (kEraseFrame, eraseParameterFor (94))[16], 0x2C);
    EXPECT_EQ (makeCommandFrame (kEraseFrame, eraseParameterFor (187))[16], 0x2B);
}

TEST (WireProtocol, ChecksumIsAPlainSumModulo256)
{
    // A length of 0 gives 0; the array has one element only because C++ allows no empty one.
    const juce::uint8 none[1] {};
    EXPECT_EQ (frameChecksum (none, 0), 0);

    const juce::uint8 wraps[] { 0xFF, 0x02 };
    EXPECT_EQ (frameChecksum (wraps, 2), 0x01);

    // The total, 255000, is far past one byte; what remains modulo 256 is 24.
    std::vector<juce::uint8> many (1000, 0xFF);
    EXPECT_EQ (frameChecksum (many.data(), many.size()), (1000 * 0xFF) % 256);
}

TEST (WireProtocol, BlockFramesAndTheirChecksums)
{
    std::vector<juce::uint8> image (512, 0);
    image[0] = 0x12;

    const auto block0 = makeBlockFrame (0, image.data(), 512);
    // 0xBB from the fixed bytes, 0x01 for a block, 0 for its number and 0x12 from the image make
    // 0xCE.
    EXPECT_EQ (block0[529], 0xCE);
    EXPECT_EQ (block0[14], 0x01);
    EXPECT_EQ (block0[15], 0x00);
    EXPECT_EQ (block0[16], 0x00);
    EXPECT_EQ (block0[17], 0x12);

    std::vector<juce::uint8> big (124 * 512, 0);
    // Block 123 starts at byte 123 * 512 of the image; its frame differs from block 0 only in the
    // block number.
    big[123 * 512] = 0x12;
    const auto block123 = makeBlockFrame (123, big.data(), (int) big.size());
    EXPECT_EQ (block123[15], 123);
    // 0xCE + 123 is 329, which wraps to 73, or 0x49.
    EXPECT_EQ (block123[529], 0x49);
}

TEST (WireProtocol, LastBlockIsFilledWithErasedFlashNotWithWhatLiesBeyondTheImage)
{
    // The image sits in a larger buffer whose bytes past the image must never reach the device.
    std::vector<juce::uint8> buffer (1024, 0xAA);

    for (int i = 0; i < 1000; ++i)
        buffer[(size_t) i] = (juce::uint8) (i * 7);

    const auto block1 = makeBlockFrame (1, buffer.data(), 1000);

    // Block 1 holds image bytes 512 to 999, which is 488 bytes; the 24 after them are padding. The
    // cast wraps the pattern at 256 just as the fill loop did.
    for (int i = 0; i < 488; ++i)
        ASSERT_EQ (block1[(size_t) (17 + i)], (juce::uint8) ((512 + i) * 7)) << i;

    for (int i = 488; i < 512; ++i)
        ASSERT_EQ (block1[(size_t) (17 + i)], 0xFF) << i;

    // The checksum takes in the padding as well, so it is summed over all 529 bytes before it.
    unsigned int sum = 0;
    for (int i = 0; i < 529; ++i)
        sum += block1[(size_t) i];

    EXPECT_EQ (block1[529], sum % 256);
}

TEST (WireProtocol, NibbleMessagesAndReplyCodes)
{
    const std::pair<int, std::vector<int>> cases[] {
        { 0x3A, { 0x9F, 0x03, 0x0A } },
        { 0x00, { 0x9F, 0x00, 0x00 } }, // stays a Note On with velocity 0
        { 0xF0, { 0x9F, 0x0F, 0x00 } },
        { 0xFF, { 0x9F, 0x0F, 0x0F } },
    };

    // The high half goes first, in the note byte, and the low half in the velocity byte: 0x3A
    // becomes 0x03, 0x0A. Both stay below 0x80, as MIDI data bytes must.
    for (const auto& [byte, expected] : cases)
        EXPECT_EQ (bytesOf (nibbleMessage ((juce::uint8) byte)), expected) << byte;

    // The status byte and the third byte play no part: a Note On and a Control Change with 0x01
    // second give the same code. -1 lies outside the byte range, so it can't be mistaken for a
    // real code.
    EXPECT_EQ (replyCodeOf (juce::MidiMessage (0x9F, 0x01, 0x00)), kReplyBlockWritten);
    EXPECT_EQ (replyCodeOf (juce::MidiMessage (0xB0, 0x01, 0x40)), kReplyBlockWritten);
    EXPECT_EQ (replyCodeOf (juce::MidiMessage (0x9F, 0x05, 0x00)), 0x05);
    EXPECT_EQ (replyCodeOf (juce::MidiMessage (0xC0, 0x7F)), kReplyConnected);
    EXPECT_EQ (replyCodeOf (juce::MidiMessage (0xF8)), -1) << "a one-byte message carries no reply code";
}

TEST (WireProtocol, SendFramePausesBeforeEveryMessage)
{
    RecordingOutput output;
    zentor::testing::TestClock clock (0); // pauses noted, not waited
    const auto frame = makeCommandFrame (kResetFrame, 0x00);

    sendFrame (output, frame.data(), frame.size(), kResetPauseMs, clock);

    ASSERT_EQ (output.sent.size(), 17u);
    // One pause of 2 ms per message, the first included, so 17 bytes make 17 pauses.
    EXPECT_EQ (clock.lengths(), std::vector<int> (17, 2));
    EXPECT_EQ (output.sent.front(), (std::vector<int> { 0x9F, 0x05, 0x05 }));
    // The last message carries the checksum 0xBD as 0x0B and 0x0D, so the frame went out to its
    // end.
    EXPECT_EQ (output.sent.back(), (std::vector<int> { 0x9F, 0x0B, 0x0D }));

    RecordingOutput blockOutput;
    zentor::testing::TestClock blockClock (0);
    std::vector<juce::uint8> image (512, 0x42);
    const auto block = makeBlockFrame (0, image.data(), 512);
    sendFrame (blockOutput, block.data(), block.size(), kBlockPauseMs, blockClock);

    EXPECT_EQ (blockOutput.sent.size(), 530u);
    // No pause is even asked of the clock for a block; a pause of length 0 would appear in the
    // list.
    EXPECT_TRUE (blockClock.lengths().empty()) << "block frames go out back to back";
}
