/*
 * Pins the MIDI bytes exchanged by the app and the controller against literals, so a mistake in
 * the encoding cannot hide by being repeated here. What the app sends is covered by the
 * enter-upgrade message, the erase parameter and the decoding of nibble notes; what the unit
 * answers is covered by the reply forms. The tests call free functions and share no state.
 */
#include "HandFrames.h"

#include "simulator/ControllerMessages.h"

#include <gtest/gtest.h>

namespace zentor::sim::test
{

TEST (ControllerMessages, EnterUpgradeModeMessagePerProduct)
{
    struct Case
    {
        // The id travels as two 7-bit bytes, high part first: 187 is 1 * 128 + 0x3b, and 2000 is
        // 15 * 128 + 0x50. Some products carry another number: 157 and 158 both send 117 (0x75)
        // and differ from 117 itself in the 0x7e before the F7.
        int productId;
        Bytes expected;
    };

    // clang-format off
    const Case cases[] = {
        { 187,  { 0xf0, 0x1d, 0x03, 0x01, 0x3b, 0x00, 0x7f, 0x7f, 0xf7 } },
        { 157,  { 0xf0, 0x1d, 0x03, 0x00, 0x75, 0x00, 0x7f, 0x7e, 0xf7 } },
        { 158,  { 0xf0, 0x1d, 0x03, 0x00, 0x75, 0x00, 0x7f, 0x7e, 0xf7 } },
        { 117,  { 0xf0, 0x1d, 0x03, 0x00, 0x75, 0x00, 0x7f, 0x7f, 0xf7 } },
        { 112,  { 0xf0, 0x1d, 0x03, 0x00, 0x6e, 0x00, 0x7f, 0x7f, 0xf7 } },
        { 177,  { 0xf0, 0x1d, 0x03, 0x01, 0x30, 0x00, 0x7f, 0x7f, 0xf7 } },
        { 89,   { 0xf0, 0x1d, 0x03, 0x00, 0x4f, 0x00, 0x7f, 0x7f, 0xf7 } },
        { 2000, { 0xf0, 0x1d, 0x03, 0x0f, 0x50, 0x00, 0x7f, 0x7f, 0xf7 } },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (enterUpgradeModeBytes (c.productId), c.expected) << c.productId;
}

TEST (ControllerMessages, EraseParameterPerProduct)
{
    EXPECT_EQ (eraseParameterOf (187), 0x70);
    EXPECT_EQ (eraseParameterOf (94), 0x71);
    EXPECT_EQ (eraseParameterOf (130), 0x71);
    EXPECT_EQ (eraseParameterOf (0), 0x70);
}

TEST (ControllerMessages, OnlyNibbleNoteOnsOnChannel16CarryAFrameByte)
{
    struct Case
    {
        juce::MidiMessage message;
        // The note is the high nibble and the velocity the low one: 3 and 0x0a give 0x3a. As 0x00
        // is a valid byte, "no byte" has to be -1.
        int expected;
    };

    const Case cases[] = {
        { juce::MidiMessage (0x9f, 0x03, 0x0a), 0x3a },
        { juce::MidiMessage (0x9f, 0x00, 0x00), 0x00 }, // velocity 0 is still a byte
        { juce::MidiMessage (0x9f, 0x0f, 0x00), 0xf0 },
        { juce::MidiMessage (0x9f, 0x0f, 0x0f), 0xff },
        { juce::MidiMessage (0x90, 0x03, 0x0a), -1 }, // another channel
        { juce::MidiMessage (0x8f, 0x03, 0x0a), -1 }, // Note Off
        { juce::MidiMessage (0x9f, 0x10, 0x00), -1 }, // note beyond a nibble
        { juce::MidiMessage (0x9f, 0x01, 0x10), -1 }, // velocity beyond a nibble
        { juce::MidiMessage (0xc0, 0x05), -1 },
        { juce::MidiMessage (0xfe), -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (frameByteOf (c.message), c.expected) << toHexString (c.message);
}

TEST (ControllerMessages, ReplyFormsPutTheCodeInTheSecondByte)
{
    const auto noteOn = replyMessage (0x01, ReplyForm::noteOn);
    const auto controlChange = replyMessage (0x01, ReplyForm::controlChange);
    // For code 0x01 this form is a bare FE, which has no second byte to hold the code.
    const auto oneByte = replyMessage (0x01, ReplyForm::oneByte);

    EXPECT_EQ (toHexString (noteOn), "9F 01 00");
    EXPECT_EQ (toHexString (controlChange), "B0 01 40");
    EXPECT_EQ (toHexString (oneByte), "FE");
    EXPECT_EQ (toHexString (replyMessage (0x7f, ReplyForm::noteOn)), "9F 7F 00");
}

} // namespace zentor::sim::test
