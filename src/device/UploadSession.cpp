#include "UploadSession.h"

#include <cmath>
#include <limits>

namespace zentor
{

UploadSession::UploadSession (MidiPorts& portsToUse, Clock& clockToUse, ProductId product, UploadObserver& observerToUse)
    : ports (portsToUse),
      clock (clockToUse),
      observer (observerToUse),
      productId (product)
{
    clearReplyFlags();
}

UploadSession::~UploadSession()
{
    // Stop the input before anything it calls back into goes away.
    if (midiInput != nullptr)
        midiInput->stop();

    midiInput.reset();
    midiOutput.reset();
}

void UploadSession::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // clang-format off
    switch (replyCodeOf (message))
    {
        case kReplyConnected:     connectAcked = true; break;
        case kReplyErased:        eraseAcked = true; break;
        case kReplyBlockWritten:  blockAcked = true; break;
        case kReplyResetDone:     resetAcked = true; break;
        default:                  return;
    }
    // clang-format on

    ++repliesReceived;
    replyArrived.signal();
}

void UploadSession::openPorts (const juce::String& portName, const juce::String& socket)
{
    closePorts();

    midiInput = openInputAt (ports, portName, socket, *this);
    midiOutput = openOutputAt (ports, portName, socket);

    if (midiInput != nullptr)
        midiInput->start();
}

bool UploadSession::arePortsOpen() const noexcept
{
    return midiInput != nullptr && midiOutput != nullptr;
}

void UploadSession::closePorts()
{
    if (midiInput != nullptr)
    {
        midiInput->stop();
        midiInput.reset();
    }

    // An output opened without its input is released too: where the system allows one open
    // output per port, the shutdown reset could not reach a unit whose output is still held here.
    midiOutput.reset();
}

void UploadSession::setImage (const juce::MemoryBlock& image, const juce::File& source)
{
    imageFile = source;
    imageSize = static_cast<int> (juce::jmin (image.getSize(), static_cast<size_t> (std::numeric_limits<int>::max() - 1)));

    // One zero byte after the image, so that the buffer is never empty.
    imageData.calloc (static_cast<size_t> (imageSize) + 1);
    image.copyTo (imageData.get(), 0, static_cast<size_t> (imageSize));
}

void UploadSession::clearReplyFlags() noexcept
{
    resetAcked = false;
    blockAcked = false;
    eraseAcked = false;
    connectAcked = false;
}

bool UploadSession::waitForReply (const std::atomic<bool>& flag, int limit)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return waitForReplySignal (flag, limit);

    for (;;)
    {
        if (flag)
            return true;

        // The poll ends early once the reply is in; it still counts as one poll.
        clock.runMessageLoop (kReplyPollMs, [&flag]
                              { return flag.load(); });

        if (++pollCount >= limit)
        {
            pollCount = 0;
            return false;
        }
    }
}

bool UploadSession::waitForReplySignal (const std::atomic<bool>& flag, int limit)
{
    if (flag)
        return true;

    // The same budget as the polls above would have, in one wait that ends as the reply comes;
    // the polls it stood for are counted as they would have been.
    const auto started = clock.now();
    clock.waitForSignal ((limit - pollCount) * kReplyPollMs, replyArrived, [&flag]
                         { return flag.load(); });
    const auto polls = juce::jmax (1, static_cast<int> (std::ceil ((clock.now() - started) / kReplyPollMs)));

    if ((pollCount += polls) >= limit)
    {
        pollCount = 0;
        return false;
    }

    return flag;
}

std::optional<DeviceFailure> UploadSession::refuse (DeviceFailure failure)
{
    lastFailure = failure;
    return failure;
}

std::optional<DeviceFailure> UploadSession::fail (DeviceFailure failure)
{
    clearReplyFlags();
    return refuse (failure);
}

std::optional<DeviceFailure> UploadSession::uploadFirmware()
{
    lastFailure.reset();

    if (midiInput == nullptr)
        return refuse (DeviceFailure::noMidiInput);

    if (midiOutput == nullptr)
        return refuse (DeviceFailure::noMidiOutput);

    if (! isFlashableImageSize (imageSize))
        return fail (DeviceFailure::wrongImageSize);

    clearReplyFlags();
    const auto total = imageSize + 3;

    if (auto connected = runCommand ({ UploadStage::connecting, 0, kConnectFrame, 0x00, kConnectPauseMs, connectAcked, DeviceFailure::connectFailed }, total);
        connected.has_value())
        return connected;

    if (auto erased = runCommand ({ UploadStage::erasing, 1, kEraseFrame, eraseParameterFor (productId), kErasePauseMs, eraseAcked, DeviceFailure::eraseFailed }, total);
        erased.has_value())
        return erased;

    observer.uploadProgressed (2, total);
    observer.uploadStageReached (UploadStage::installing);

    const auto* image = reinterpret_cast<const juce::uint8*> (imageData.get());

    for (int block = 0, offset = 0; offset < imageSize; ++block, offset += kBlockDataSize)
    {
        const auto frame = makeBlockFrame (block, image, imageSize);

        blockAcked = false;
        sendFrame (*midiOutput, frame.data(), frame.size(), kBlockPauseMs, clock);
        ++framesSent;

        // Phase A draws on the poll budget that the previous wait left; phase B gets a short
        // allowance of its own once that budget has run out.
        waitForReply (blockAcked, kLongWaitPolls);

        if (! blockAcked)
            waitForReply (blockAcked, kShortWaitPolls);

        // A reply that came in the last poll counts: the block was written.
        if (! blockAcked)
            return fail (DeviceFailure::writeFailed);

        observer.uploadProgressed (offset + kBlockDataSize, total);
    }

    if (auto reset = runCommand ({ UploadStage::resetting, -1, kResetFrame, 0x00, kResetPauseMs, resetAcked, DeviceFailure::resetFailed }, total);
        reset.has_value())
        return reset;

    clearReplyFlags();
    return std::nullopt;
}

std::optional<DeviceFailure> UploadSession::runCommand (const CommandStage& stage, int total)
{
    if (stage.progress >= 0)
        observer.uploadProgressed (stage.progress, total);

    observer.uploadStageReached (stage.stage);

    // Only an answer to this frame counts: a reply that came before it was sent (a stray, or a
    // late one to an earlier frame) must not stand in for it.
    stage.flag = false;
    const auto frame = makeCommandFrame (stage.frame, stage.parameter);
    sendFrame (*midiOutput, frame.data(), frame.size(), stage.pauseMs, clock);
    ++framesSent;
    pollCount = 0;
    waitForReply (stage.flag, kLongWaitPolls);

    // A reply that came in the last poll counts.
    if (! stage.flag)
        return fail (stage.failure);

    return std::nullopt;
}

} // namespace zentor
