/*
 * Decides whether a well-formed frame may come at this point and applies it to a flash held in
 * memory. The stage and the next block number carry the order from one frame to the next. Each
 * check comes before the first change, so a refused frame leaves the state as it was, and accept
 * and refuse merely build the answer.
 */
#include "BootloaderSession.h"

namespace zentor::sim
{
namespace
{

juce::String hexByte (int value)
{
    return "0x" + juce::String::toHexString (value).paddedLeft ('0', 2).toUpperCase();
}

} // namespace

BootloaderSession::BootloaderSession (juce::uint8 eraseParameterToUse, juce::uint8 initialFlashFill,
                                      int completeApplicationSizeToUse, bool startsErased)
    : eraseParameter (eraseParameterToUse),
      completeApplicationSize (completeApplicationSizeToUse),
      flash (static_cast<size_t> (kFlashSize), initialFlashFill)
{
    // With no size to reach, the application counts as complete from the start, so startsErased
    // has no effect and the flash keeps its initial fill.
    if (completeApplicationSize > 0 && startsErased)
    {
        std::fill (flash.begin(), flash.end(), static_cast<juce::uint8> (0xff));
        applicationComplete = false;
    }
}

void BootloaderSession::restart() noexcept
{
    stage = Stage::idle;
    nextBlock = 0;
}

int BootloaderSession::getExpectedBlock() const noexcept
{
    return stage == Stage::writing ? nextBlock : -1;
}

BootloaderSession::Outcome BootloaderSession::accept (juce::uint8 code)
{
    Outcome outcome;
    outcome.accepted = true;
    outcome.replyCode = code;
    return outcome;
}

BootloaderSession::Outcome BootloaderSession::refuse (const juce::String& reason)
{
    Outcome outcome;
    outcome.error = reason;
    return outcome;
}

BootloaderSession::Outcome BootloaderSession::handle (const BootloaderDecoder::Frame& frame)
{
    switch (frame.kind)
    {
        case FrameKind::connect:
            if (frame.parameter != 0x00)
                return refuse ("connect with parameter " + hexByte (frame.parameter) + ", not 0x00");

            stage = Stage::connected;
            nextBlock = 0;
            return accept (kReplyConnected);

        case FrameKind::erase:
            // An accepted erase leaves the connected stage, so a second erase needs a new connect
            // first.
            if (stage != Stage::connected)
                return refuse (stage == Stage::idle ? "erase before connect" : "erase after blocks were written");

            if (frame.parameter != eraseParameter)
                return refuse ("erase with parameter " + hexByte (frame.parameter) + ", not " + hexByte (eraseParameter));

            std::fill (flash.begin(), flash.end(), static_cast<juce::uint8> (0xff));
            highestWrittenAddress = -1;
            applicationComplete = completeApplicationSize <= 0;
            stage = Stage::writing;
            nextBlock = 0;
            return accept (kReplyErased);

        case FrameKind::block:
            return handleBlock (frame);

        case FrameKind::reset:
            if (frame.parameter != 0x00)
                return refuse ("reset with parameter " + hexByte (frame.parameter) + ", not 0x00");

            // Ends the session but keeps the flash and applicationComplete, from which the next
            // start mode is chosen.
            restart();
            return accept (kReplyResetDone);
    }

    return refuse ("unknown frame");
}

BootloaderSession::Outcome BootloaderSession::handleBlock (const BootloaderDecoder::Frame& frame)
{
    const int number = frame.parameter;

    if (stage != Stage::writing)
        return refuse ("block " + juce::String (number) + " before erase");

    if (number != nextBlock)
        return refuse ("block " + juce::String (number) + " out of order: expected block " + juce::String (nextBlock));

    const auto address = number * BootloaderDecoder::kBlockDataSize;

    // The flash has room for 65536 / 512 = 128 blocks. After block 127 the order check lets 128
    // through, and it is refused here, which keeps the copy below inside the flash.
    if (address + BootloaderDecoder::kBlockDataSize > kFlashSize)
        return refuse ("block " + juce::String (number) + " lies beyond the flash");

    std::copy (frame.data.begin(), frame.data.end(), flash.begin() + address);
    // This is the address of the last byte written, hence the + 1 below. With
    // completeApplicationSize 1000, block 0 gives 511, and 512 bytes are too few; block 1 gives
    // 1023, and 1024 bytes complete the application.
    highestWrittenAddress = address + BootloaderDecoder::kBlockDataSize - 1;
    ++nextBlock;

    // Blocks arrive in order from block 0, so the written part is whole up to here.
    if (highestWrittenAddress + 1 >= completeApplicationSize)
        applicationComplete = true;

    return accept (kReplyBlockWritten);
}

} // namespace zentor::sim
