/*
 * Builds frames from single bytes and judges each byte by its position, so most faults show at the
 * byte that causes them. While hunting, feed passes bytes to feedHunting, which looks for a new
 * frame start; otherwise it appends them to the buffer and checks them. The command is judged once
 * the whole header is in, the checksum with the frame's last byte. Reported faults go through
 * fail, which starts the hunt. A finished frame stays in the buffer until the next feed or reject,
 * so its length can still be read.
 */
#include "BootloaderDecoder.h"

#include <numeric>

namespace zentor::sim
{
namespace
{

constexpr juce::uint8 kPreambleByte = 0x55;
constexpr juce::uint8 kFixedBytes[] = { 0x1d, 0x03, 0x00, 0x49 };
constexpr size_t kFixedStart = BootloaderDecoder::kPreambleSize;
constexpr size_t kCommandIndex = 14;
constexpr size_t kParameterIndex = 15;
// The byte here is the checksum of a command frame but a fixed 0x00 in a block frame, so
// checkHeader has to tell the two apart.
constexpr size_t kHeaderLast = 16;

juce::String hexByte (int value)
{
    return "0x" + juce::String::toHexString (value).paddedLeft ('0', 2).toUpperCase();
}

// Adds in unsigned int and cuts to eight bits at the end. For a connect frame with parameter 0,
// the 16 bytes before the checksum add up to 1082, and 1082 modulo 256 is 58, so the frame must
// end in 0x3A.
juce::uint8 sumOf (const std::vector<juce::uint8>& bytes, size_t count)
{
    const auto sum = std::accumulate (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (count), 0u);
    return static_cast<juce::uint8> (sum & 0xffu);
}

bool kindOfCommand (juce::uint8 command, FrameKind& kind) noexcept
{
    // clang-format off
    switch (command)
    {
        case 0x7f:  kind = FrameKind::connect; return true;
        case 0x00:  kind = FrameKind::erase;   return true;
        case 0x01:  kind = FrameKind::block;   return true;
        case 0x02:  kind = FrameKind::reset;   return true;
        default:    return false;
    }
    // clang-format on
}

} // namespace

const char* nameOf (FrameKind kind) noexcept
{
    // clang-format off
    switch (kind)
    {
        case FrameKind::connect:  return "connect";
        case FrameKind::erase:    return "erase";
        case FrameKind::block:    return "block";
        case FrameKind::reset:    return "reset";
    }
    // clang-format on

    return "?";
}

BootloaderDecoder::BootloaderDecoder()
{
    bytes.reserve (kBlockFrameSize);
}

BootloaderDecoder::Outcome BootloaderDecoder::feed (juce::uint8 byte)
{
    if (frameDone)
    {
        bytes.clear();
        frameDone = false;
    }

    if (hunting)
        return feedHunting (byte);

    const auto position = bytes.size();
    bytes.push_back (byte);

    if (position < kFixedStart)
        return byte == kPreambleByte ? Outcome::incomplete
                                     : fail ("bad preamble: byte " + juce::String (position) + " is " + hexByte (byte) + ", not 0x55");

    if (position < kCommandIndex)
    {
        const auto expected = kFixedBytes[position - kFixedStart];

        return byte == expected ? Outcome::incomplete
                                : fail ("bad fixed byte " + juce::String (position) + ": " + hexByte (byte) + " instead of " + hexByte (expected));
    }

    // Must come before the size test: a command frame is already full at 17 bytes, and checkHeader
    // is what turns away an unknown command.
    if (position == kHeaderLast)
        return checkHeader();

    if (static_cast<int> (bytes.size()) == expectedSize())
        return finishFrame();

    return Outcome::incomplete;
}

BootloaderDecoder::Outcome BootloaderDecoder::feedHunting (juce::uint8 byte)
{
    if (byte == kPreambleByte)
    {
        // A run longer than the preamble slides: its last ten bytes count.
        if (bytes.size() < static_cast<size_t> (kPreambleSize))
            bytes.push_back (byte);

        return Outcome::incomplete;
    }

    if (byte == kFixedBytes[0] && bytes.size() == static_cast<size_t> (kPreambleSize))
    {
        // The buffer now holds eleven bytes once this one is added, so feed carries on at position
        // 11 as in any other frame.
        hunting = false;
        bytes.push_back (byte);
        return Outcome::incomplete;
    }

    bytes.clear();
    return Outcome::incomplete;
}

BootloaderDecoder::Outcome BootloaderDecoder::reject (const juce::String& reason)
{
    if (frameDone)
    {
        bytes.clear();
        frameDone = false;
    }

    const auto wasHunting = hunting;
    // Emptied before fail looks at the last byte, since the rejected message brought no byte that
    // could open a preamble.
    bytes.clear();

    if (wasHunting)
        return Outcome::incomplete;

    return fail (reason);
}

// Callers that judged a byte leave it at the end of the buffer. An eleventh 0x55 outside a hunt,
// for example, fails as byte 10 and then counts as the first of a new run.
BootloaderDecoder::Outcome BootloaderDecoder::fail (const juce::String& reason)
{
    error = reason;
    hunting = true;

    // The faulty byte may itself open the next preamble.
    const auto opensPreamble = ! bytes.empty() && bytes.back() == kPreambleByte;
    bytes.clear();

    if (opensPreamble)
        bytes.push_back (kPreambleByte);

    return Outcome::error;
}

int BootloaderDecoder::expectedSize() const noexcept
{
    return bytes.size() > kCommandIndex && bytes[kCommandIndex] == 0x01 ? kBlockFrameSize : kHeaderSize;
}

BootloaderDecoder::Outcome BootloaderDecoder::checkHeader()
{
    const auto command = bytes[kCommandIndex];
    auto kind = FrameKind::connect;

    if (! kindOfCommand (command, kind))
        return fail ("unknown command " + hexByte (command));

    if (kind == FrameKind::block)
    {
        return bytes[kHeaderLast] == 0x00 ? Outcome::incomplete
                                          : fail ("block header byte 16 is " + hexByte (bytes[kHeaderLast]) + ", not 0x00");
    }

    return finishFrame();
}

BootloaderDecoder::Outcome BootloaderDecoder::finishFrame()
{
    auto kind = FrameKind::connect;
    kindOfCommand (bytes[kCommandIndex], kind);

    const auto checksumIndex = bytes.size() - 1;
    const auto expected = sumOf (bytes, checksumIndex);

    if (bytes[checksumIndex] != expected)
        return fail (juce::String ("bad checksum of ") + nameOf (kind) + " frame: " + hexByte (bytes[checksumIndex])
                     + " instead of " + hexByte (expected));

    frame.kind = kind;
    frame.parameter = bytes[kParameterIndex];

    // Leaves out the 17 header bytes and the checksum: 530 - 17 - 1 gives the 512 data bytes.
    if (kind == FrameKind::block)
        frame.data.assign (bytes.begin() + static_cast<std::ptrdiff_t> (kHeaderSize), bytes.end() - 1);
    else
        frame.data.clear();

    frameDone = true;
    return Outcome::frame;
}

} // namespace zentor::sim
