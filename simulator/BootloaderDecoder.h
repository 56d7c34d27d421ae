#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace zentor::sim
{

/** The frames the boot-loader knows. */
enum class FrameKind
{
    connect,
    erase,
    block,
    reset
};

const char* nameOf (FrameKind kind) noexcept;

/** Cuts the boot-loader's incoming byte stream into frames and checks their form: the ten 0x55
    preamble bytes, the fixed bytes 1D 03 00 49, the command, and the checksum (sum of all bytes
    before it, modulo 256). Command frames are 17 bytes; a write-block frame is its 17-byte header
    (byte 16 = 0x00), 512 data bytes and a checksum, 530 bytes. Whether a frame fits the session
    is not its concern (see BootloaderSession). Pure: no threads, no time.

    Resynchronisation: the first fault in a frame is reported once, the frame is dropped, and the
    decoder hunts for the next frame start: a run of at least ten 0x55 followed by 0x1D (the last
    ten of a longer run count as the preamble). Bytes dropped while hunting are not reported again,
    so one burst of garbage gives one error. A block frame cut short swallows the start of the next
    frame as data; its checksum then fails and the decoder hunts from there. */
class BootloaderDecoder final
{
public:
    static constexpr int kPreambleSize = 10;
    static constexpr int kHeaderSize = 17;
    static constexpr int kBlockDataSize = 512;
    static constexpr int kBlockFrameSize = kHeaderSize + kBlockDataSize + 1;

    struct Frame
    {
        FrameKind kind = FrameKind::connect;
        juce::uint8 parameter = 0;
        /** The 512 data bytes of a block frame; empty for command frames. */
        std::vector<juce::uint8> data;
    };

    enum class Outcome
    {
        incomplete,
        frame,
        error
    };

    BootloaderDecoder();

    Outcome feed (juce::uint8 byte);

    /** Drops the frame in progress as faulty (for a message that carried no frame byte) and hunts. */
    Outcome reject (const juce::String& reason);

    /** The last complete frame (after Outcome::frame). */
    const Frame& getFrame() const noexcept { return frame; }

    /** Why the last frame was dropped (after Outcome::error). */
    const juce::String& getError() const noexcept { return error; }

    /** Bytes of the frame in progress received so far, the last one fed included; while hunting,
        the length of the current run of 0x55. */
    int getBytesIntoFrame() const noexcept { return static_cast<int> (bytes.size()); }

    bool isHunting() const noexcept { return hunting; }

private:
    Outcome feedHunting (juce::uint8 byte);
    Outcome fail (const juce::String& reason);
    Outcome checkHeader();
    Outcome finishFrame();
    int expectedSize() const noexcept;

    std::vector<juce::uint8> bytes;
    bool hunting = false;
    bool frameDone = false;
    Frame frame;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BootloaderDecoder)
};

} // namespace zentor::sim
