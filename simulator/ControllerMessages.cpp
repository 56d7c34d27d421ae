/*
 * Builds and recognises the MIDI messages that pass between the app and a simulated unit. Product
 * ids select the bytes of the enter-upgrade message and the erase parameter, frameByteOf turns an
 * incoming message into one byte of a frame, and replyMessage wraps an answer code for the way
 * back.
 */
#include "ControllerMessages.h"

namespace zentor::sim
{
namespace
{

// Sibling models share boot-loader firmware and so answer to one model number.
int modelNumberOf (int productId) noexcept
{
    // clang-format off
    switch (productId)
    {
        case 110: case 111: case 112: case 113: case 114: case 126:  return 110;
        case 176: case 177:                                          return 176;
        case 79: case 89:                                            return 79;
        case 157: case 158:                                          return 117;
        default:                                                     return productId;
    }
    // clang-format on
}

} // namespace

std::vector<juce::uint8> enterUpgradeModeBytes (int productId)
{
    // The model number fills the two data bytes, but the variant depends on the product id itself.
    // Product 177 has model 176, which is sent as 01 30: 176 >> 7 is 1 and 176 & 0x7f is 0x30.
    // Data bytes must stay below 0x80.
    const auto model = modelNumberOf (productId);
    const auto variant = (productId == 157 || productId == 158) ? 0x7e : 0x7f;

    return { 0xf0, 0x1d, 0x03,
             static_cast<juce::uint8> ((model >> 7) & 0x7f),
             static_cast<juce::uint8> (model & 0x7f),
             0x00, 0x7f,
             static_cast<juce::uint8> (variant),
             0xf7 };
}

juce::uint8 eraseParameterOf (int productId) noexcept
{
    return (productId == 94 || productId == 130) ? 0x71 : 0x70;
}

int frameByteOf (const juce::MidiMessage& message) noexcept
{
    // Works on the raw bytes because JUCE by default counts a Note On of velocity 0 as a Note Off.
    // 9F 04 02 gives 0x42.
    const auto* raw = message.getRawData();

    if (message.getRawDataSize() != 3 || raw[0] != 0x9f || raw[1] > 0x0f || raw[2] > 0x0f)
        return -1;

    return (raw[1] << 4) | raw[2];
}

juce::MidiMessage replyMessage (juce::uint8 code, ReplyForm form)
{
    // clang-format off
    switch (form)
    {
        case ReplyForm::controlChange:  return juce::MidiMessage (0xb0, code, 0x40);
        case ReplyForm::oneByte:        return juce::MidiMessage (0xfe);
        case ReplyForm::noteOn:         break;
    }
    // clang-format on

    return juce::MidiMessage (0x9f, code, 0x00);
}

bool hasBytes (const juce::MidiMessage& message, const std::vector<juce::uint8>& bytes) noexcept
{
    // Sizes are compared first, as std::equal reads bytes.size() bytes from the message.
    // Timestamps play no part.
    return static_cast<size_t> (message.getRawDataSize()) == bytes.size()
        && std::equal (bytes.begin(), bytes.end(), message.getRawData());
}

juce::String toHexString (const juce::MidiMessage& message)
{
    return juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toUpperCase();
}

} // namespace zentor::sim
