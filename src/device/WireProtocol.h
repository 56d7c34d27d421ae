#pragma once

#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"
#include "ProductId.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace zentor
{

/** The boot-loader's frame protocol and the message that sends a running controller into it.
    Each frame byte travels as its own Note On on channel 16: high nibble as note, low nibble as
    velocity. The boot-loader answers each frame with a reply code in the second byte of a message. */

inline constexpr int kFrameSize = 17;
inline constexpr int kBlockDataSize = 512;
inline constexpr int kBlockFrameSize = kFrameSize + kBlockDataSize + 1; // 530

inline constexpr juce::uint8 kNibbleStatus = 0x9f;

inline constexpr juce::uint8 kReplyConnected = 0x7f;
inline constexpr juce::uint8 kReplyErased = 0x00;
inline constexpr juce::uint8 kReplyBlockWritten = 0x01;
inline constexpr juce::uint8 kReplyResetDone = 0x02;

/** Pause before each message of a frame, in milliseconds. */
inline constexpr int kConnectPauseMs = 1;
inline constexpr int kErasePauseMs = 1;
inline constexpr int kBlockPauseMs = 0;
inline constexpr int kResetPauseMs = 2;

using Frame = std::array<juce::uint8, kFrameSize>;
using BlockFrame = std::array<juce::uint8, kBlockFrameSize>;

extern const Frame kConnectFrame;
extern const Frame kEraseFrame;
extern const Frame kBlockHeader;
extern const Frame kResetFrame;

/** Erase parameter per ProductId 0-199: 0x71 for 94 and 130, 0x70 for the rest. */
extern const std::array<juce::uint8, 200> kEraseParameterTable;

/** The product number that the enter-upgrade-mode message carries for a ProductId. */
int upgradeModeProductId (ProductId productId);

/** F0 1D 03 <n high 7 bits> <n low 7 bits> 00 7F <7E for 157/158, else 7F> F7. */
juce::MidiMessage enterUpgradeModeMessage (ProductId productId);

/** Sum of the bytes modulo 256. */
juce::uint8 frameChecksum (const juce::uint8* bytes, size_t count) noexcept;

/** 9F, high nibble, low nibble. */
juce::MidiMessage nibbleMessage (juce::uint8 byte);

/** The erase parameter for a ProductId; numbers outside the table erase with 0x70. */
juce::uint8 eraseParameterFor (ProductId productId) noexcept;

/** A copy of a command template with byte 15 set and byte 16 its checksum. */
Frame makeCommandFrame (const Frame& frameTemplate, juce::uint8 parameter) noexcept;

/** Block `blockNumber` of an image: header, the 512 image bytes from 512 x blockNumber, checksum.
    Past the image's end the block is filled with 0xFF, as erased flash reads. */
BlockFrame makeBlockFrame (int blockNumber, const juce::uint8* image, int imageSize) noexcept;

/** Sends each byte as its nibble message, waiting `pauseMs` before each one when above 0. */
void sendFrame (MidiOutputPort& output, const juce::uint8* bytes, size_t count, int pauseMs, Clock& clock);

/** The reply code of an incoming message (its second byte), or -1 for a message too short to carry one. */
int replyCodeOf (const juce::MidiMessage& message) noexcept;

} // namespace zentor
