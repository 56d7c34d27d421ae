#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace zentor::sim
{

/** What a Zentor unit knows of the messages around its boot-loader, on its own side of the wire. */

/** The System Exclusive message that sends a running unit of this product into its boot-loader:
    F0 1D 03, the 14-bit model number (two 7-bit bytes), 00 7F, a variant byte, F7. */
std::vector<juce::uint8> enterUpgradeModeBytes (int productId);

/** The parameter the boot-loader of this product expects in its erase frame. */
juce::uint8 eraseParameterOf (int productId) noexcept;

/** The frame byte that a Note On on channel 16 carries (note = high nibble, velocity = low
    nibble), or -1 for any other message. A velocity of 0 is a byte like any other. */
int frameByteOf (const juce::MidiMessage& message) noexcept;

/** The MIDI message kinds a boot-loader reply can travel in. The app reads the code from the
    second byte only, so all but the one-byte form carry it. */
enum class ReplyForm
{
    noteOn,        // 9F code 00
    controlChange, // B0 code 40
    oneByte        // FE alone: no room for a code
};

juce::MidiMessage replyMessage (juce::uint8 code, ReplyForm form);

bool hasBytes (const juce::MidiMessage& message, const std::vector<juce::uint8>& bytes) noexcept;

/** "F0 1D 03 ..." for reports. */
juce::String toHexString (const juce::MidiMessage& message);

} // namespace zentor::sim
