/*
 * Builds the byte sequences a boot-loader exchange needs and turns them into MIDI messages. A
 * command starts from a constant template, gets its parameter and checksum in makeCommandFrame and
 * leaves through sendFrame, one message per byte; image data takes the same path by way of
 * makeBlockFrame. Nothing here waits for an answer: replyCodeOf only reads one that the caller
 * already has.
 */
#include "WireProtocol.h"

#include <numeric>

namespace zentor
{
namespace
{

// Bytes 15 and 16 stay 0 as places for the values of each frame, so a template is not ready to
// send until makeCommandFrame or makeBlockFrame has completed a copy.
constexpr Frame makeTemplate (juce::uint8 command)
{
    return { 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x1d, 0x03, 0x00, 0x49, command, 0x00, 0x00 };
}

constexpr std::array<juce::uint8, 200> makeEraseParameterTable()
{
    std::array<juce::uint8, 200> table {};

    for (auto& entry : table)
        entry = 0x70;

    table[94] = 0x71;
    table[130] = 0x71;
    return table;
}

} // namespace

const Frame kConnectFrame = makeTemplate (0x7f);
const Frame kEraseFrame = makeTemplate (0x00);
const Frame kBlockHeader = makeTemplate (0x01);
const Frame kResetFrame = makeTemplate (0x02);
const std::array<juce::uint8, 200> kEraseParameterTable = makeEraseParameterTable();

int upgradeModeProductId (ProductId productId)
{
    // clang-format off
    switch (productId.id())
    {
        case 110: case 111: case 112: case 113: case 114: case 126:  return 110;
        case 176: case 177:                                          return 176;
        case 79:  case 89:                                           return 79;
        case 157: case 158:                                          return 117;
        default:                                                     return productId.id();
    }
    // clang-format on
}

juce::MidiMessage enterUpgradeModeMessage (ProductId productId)
{
    // The number travels in two 7-bit data bytes; wider numbers are masked so that no data byte
    // reaches 0x80 and ends the message early.
    const auto number = static_cast<unsigned int> (upgradeModeProductId (productId));
    // Tested on the original id, because the mapped number has lost the difference: 157 becomes
    // 117 and sends 00 75 with 7E, while 117 itself sends 00 75 with 7F.
    const auto variant = (productId.id() == 157 || productId.id() == 158) ? 0x7e : 0x7f;

    const juce::uint8 bytes[] { 0xf0, 0x1d, 0x03,
                                static_cast<juce::uint8> ((number >> 7) & 0x7f),
                                static_cast<juce::uint8> (number & 0x7f),
                                0x00, 0x7f, static_cast<juce::uint8> (variant), 0xf7 };

    return juce::MidiMessage (bytes, static_cast<int> (sizeof (bytes)), 0.0);
}

juce::uint8 frameChecksum (const juce::uint8* bytes, size_t count) noexcept
{
    return static_cast<juce::uint8> (std::accumulate (bytes, bytes + count, 0u));
}

juce::MidiMessage nibbleMessage (juce::uint8 byte)
{
    return juce::MidiMessage (kNibbleStatus, byte >> 4, byte & 0x0f, 0.0);
}

juce::uint8 eraseParameterFor (ProductId productId) noexcept
{
    const auto id = productId.id();
    return juce::isPositiveAndBelow (id, static_cast<int> (kEraseParameterTable.size()))
        ? kEraseParameterTable[static_cast<size_t> (id)]
        : juce::uint8 { 0x70 };
}

Frame makeCommandFrame (const Frame& frameTemplate, juce::uint8 parameter) noexcept
{
    auto frame = frameTemplate;
    frame[15] = parameter;
    // Summed last because it covers the parameter: the erase template with 0x70 adds up to 1067,
    // which leaves 0x2B.
    frame[16] = frameChecksum (frame.data(), kFrameSize - 1);
    return frame;
}

BlockFrame makeBlockFrame (int blockNumber, const juce::uint8* image, int imageSize) noexcept
{
    BlockFrame frame;
    std::copy (kBlockHeader.begin(), kBlockHeader.end(), frame.begin());
    frame[15] = static_cast<juce::uint8> (blockNumber);
    frame[16] = 0x00;

    const auto offset = kBlockDataSize * blockNumber;
    // For a 1300-byte image, block 2 starts at 1024 and has 276 bytes left, so the fill below adds
    // 236.
    const auto available = juce::jlimit (0, kBlockDataSize, imageSize - offset);
    auto* data = frame.data() + kFrameSize;

    std::copy (image + offset, image + offset + available, data);
    std::fill (data + available, data + kBlockDataSize, juce::uint8 { 0xff });

    // Covers header, data and filling; byte 16, where a command has its checksum, counts as 0.
    frame[kBlockFrameSize - 1] = frameChecksum (frame.data(), kBlockFrameSize - 1);
    return frame;
}

void sendFrame (MidiOutputPort& output, const juce::uint8* bytes, size_t count, int pauseMs, Clock& clock)
{
    for (size_t i = 0; i < count; ++i)
    {
        // The first byte is preceded by a pause too, so a 17-byte frame at 1 ms asks for 17 sleeps
        // on the calling thread.
        if (pauseMs > 0)
            clock.sleep (pauseMs);

        output.sendMessageNow (nibbleMessage (bytes[i]));
    }
}

int replyCodeOf (const juce::MidiMessage& message) noexcept
{
    // Absence needs a value outside the byte range, since 0 is itself a code (kReplyErased).
    return message.getRawDataSize() >= 2 ? message.getRawData()[1] : -1;
}

} // namespace zentor
