#pragma once

#include "BootloaderDecoder.h"

#include <vector>

namespace zentor::sim
{

/** The boot-loader's side of an upload: which frame may come next, and the flash it writes. Pure:
    no threads, no time.

    Order: connect (parameter 0x00, accepted at any time and starting the session afresh); erase
    (the product's parameter) right after connect, which fills the flash with 0xFF; blocks 0, 1,
    2 ... in order, each written at 512 x its number; reset (parameter 0x00) at any time, even
    without a session, as the app's shutdown broadcast sends it. A frame out of order or with a
    wrong parameter is refused and changes nothing. */
class BootloaderSession final
{
public:
    static constexpr int kFlashSize = 64 * 1024;

    static constexpr juce::uint8 kReplyConnected = 0x7f;
    static constexpr juce::uint8 kReplyErased = 0x00;
    static constexpr juce::uint8 kReplyBlockWritten = 0x01;
    static constexpr juce::uint8 kReplyResetDone = 0x02;

    struct Outcome
    {
        bool accepted = false;
        /** For an accepted frame: the code that answers it. */
        juce::uint8 replyCode = 0;
        /** For a refused frame: why. */
        juce::String error;
    };

    /** `completeApplicationSize` 0: the application always counts as complete. `startsErased`: the
        flash begins erased, without an application. */
    BootloaderSession (juce::uint8 eraseParameterToUse, juce::uint8 initialFlashFill,
                       int completeApplicationSize = 0, bool startsErased = false);

    Outcome handle (const BootloaderDecoder::Frame& frame);

    /** A fresh boot-loader start: no session; the flash keeps its contents. */
    void restart() noexcept;

    /** The block number the session waits for, or -1 before the erase. */
    int getExpectedBlock() const noexcept;

    const std::vector<juce::uint8>& getFlash() const noexcept { return flash; }

    /** The highest flash address a block was written to, or -1 if none since the last erase. */
    int getHighestWrittenAddress() const noexcept { return highestWrittenAddress; }

    /** Whether the flash holds a whole application: what the unit starts into after a reset or
        at power-up (normal mode), or not (its boot-loader). */
    bool isApplicationComplete() const noexcept { return applicationComplete; }

private:
    enum class Stage
    {
        idle,
        connected,
        writing
    };

    Outcome accept (juce::uint8 code);
    Outcome refuse (const juce::String& reason);
    Outcome handleBlock (const BootloaderDecoder::Frame& frame);

    const juce::uint8 eraseParameter;
    const int completeApplicationSize;
    std::vector<juce::uint8> flash;
    bool applicationComplete = true;
    Stage stage = Stage::idle;
    int nextBlock = 0;
    int highestWrittenAddress = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BootloaderSession)
};

} // namespace zentor::sim
