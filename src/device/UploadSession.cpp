#include "MidiInputHandler.h"

namespace zentor
{

FirmwareUpgradeComponent::MidiInputHandler::MidiInputHandler (FirmwareUpgradeComponent& ownerToUse)
    : owner (ownerToUse),
      productId (ownerToUse.getProductId())
{
    clearReplyFlags();
}

FirmwareUpgradeComponent::MidiInputHandler::~MidiInputHandler()
{
    // Stop the input before anything it calls back into goes away.
    if (midiInput != nullptr)
        midiInput->stop();

    midiInput.reset();
    midiOutput.reset();
}

void FirmwareUpgradeComponent::MidiInputHandler::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    switch (replyCodeOf (message))
    {
        case kReplyConnected:     connectAcked = true; break;
        case kReplyErased:        eraseAcked = true; break;
        case kReplyBlockWritten:  blockAcked = true; break;
        case kReplyResetDone:     resetAcked = true; break;
        default:                  break;
    }
}

void FirmwareUpgradeComponent::MidiInputHandler::openPorts (const juce::String& portName)
{
    closePorts();

    auto& ports = owner.getPlatform().midi;
    midiInput = openInputNamed (ports, portName, *this);
    midiOutput = openOutputNamed (ports, portName);

    if (midiInput != nullptr)
        midiInput->start();
}

bool FirmwareUpgradeComponent::MidiInputHandler::arePortsOpen() const noexcept
{
    return midiInput != nullptr && midiOutput != nullptr;
}

void FirmwareUpgradeComponent::MidiInputHandler::closePorts()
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

void FirmwareUpgradeComponent::MidiInputHandler::loadFirmwareImage (const juce::File& file)
{
    imageSize = 0;
    imageData.free();
    imageFile = file;

    juce::MemoryBlock block;
    juce::FileInputStream stream (file);

    // One byte more than the largest image is enough for the session to refuse the file.
    if (stream.openedOk())
        stream.readIntoMemoryBlock (block, kMaxImageSize + 1);

    imageSize = static_cast<int> (block.getSize());
    imageData.calloc (static_cast<size_t> (imageSize) + 1);
    block.copyTo (imageData.get(), 0, block.getSize());
}

void FirmwareUpgradeComponent::MidiInputHandler::clearReplyFlags() noexcept
{
    resetAcked = false;
    blockAcked = false;
    eraseAcked = false;
    connectAcked = false;
}

bool FirmwareUpgradeComponent::MidiInputHandler::waitForReply (const std::atomic<bool>& flag, int limit)
{
    auto& clock = owner.getPlatform().clock;

    for (;;)
    {
        if (flag)
            return true;

        // The poll ends early once the reply is in; it still counts as one poll.
        clock.runMessageLoop (kReplyPollMs, [&flag] { return flag.load(); });

        if (++pollCount >= limit)
        {
            pollCount = 0;
            return false;
        }
    }
}

juce::Result FirmwareUpgradeComponent::MidiInputHandler::fail (const juce::String& message)
{
    clearReplyFlags();
    return juce::Result::fail (message);
}

void FirmwareUpgradeComponent::MidiInputHandler::sendCommandFrame (const Frame& frameTemplate, juce::uint8 parameter, int pauseMs)
{
    const auto frame = makeCommandFrame (frameTemplate, parameter);
    sendFrame (*midiOutput, frame.data(), frame.size(), pauseMs, owner.getPlatform().clock);
}

juce::Result FirmwareUpgradeComponent::MidiInputHandler::uploadFirmware()
{
    if (midiInput == nullptr)
        return juce::Result::fail ("No MIDI Input device is open");

    if (midiOutput == nullptr)
        return juce::Result::fail ("No MIDI Output device is open");

    if (imageSize < kMinImageSize || imageSize > kMaxImageSize)
        return fail ("Wrong file size, or cannot find this file!");

    clearReplyFlags();
    const auto total = imageSize + 3;

    if (auto connected = runCommand ({ "Connecting...", 0, kConnectFrame, 0x00, kConnectPauseMs, connectAcked, "Could not connect to hardware" }, total);
        connected.failed())
        return connected;

    if (auto erased = runCommand ({ "Erasing...", 1, kEraseFrame, eraseParameterFor (productId), kErasePauseMs, eraseAcked, "Could not erase existing firmware" }, total);
        erased.failed())
        return erased;

    owner.setUploadProgress (2, total);
    owner.setStatusText ("Installing...");

    const auto* image = reinterpret_cast<const juce::uint8*> (imageData.get());

    for (int block = 0, offset = 0; offset < imageSize; ++block, offset += kBlockDataSize)
    {
        const auto frame = makeBlockFrame (block, image, imageSize);

        blockAcked = false;
        sendFrame (*midiOutput, frame.data(), frame.size(), kBlockPauseMs, owner.getPlatform().clock);

        // Phase A draws on the poll budget that the previous wait left; phase B gets a short
        // allowance of its own once that budget has run out.
        waitForReply (blockAcked, kLongWaitPolls);

        if (! blockAcked)
            waitForReply (blockAcked, kShortWaitPolls);

        // A reply that came in the last poll counts: the block was written.
        if (! blockAcked)
            return fail ("Could not write new firmware");

        owner.setUploadProgress (offset + kBlockDataSize, total);
    }

    if (auto reset = runCommand ({ "Resetting...", -1, kResetFrame, 0x00, kResetPauseMs, resetAcked, "Could not reset the device" }, total);
        reset.failed())
        return reset;

    clearReplyFlags();
    return juce::Result::ok();
}

juce::Result FirmwareUpgradeComponent::MidiInputHandler::runCommand (const CommandStage& stage, int total)
{
    if (stage.progress >= 0)
        owner.setUploadProgress (stage.progress, total);

    owner.setStatusText (stage.status);

    // Only an answer to this frame counts: a reply that came before it was sent (a stray, or a
    // late one to an earlier frame) must not stand in for it.
    stage.flag = false;
    sendCommandFrame (stage.frame, stage.parameter, stage.pauseMs);
    pollCount = 0;
    waitForReply (stage.flag, kLongWaitPolls);

    // A reply that came in the last poll counts.
    if (! stage.flag)
        return fail (stage.failure);

    return juce::Result::ok();
}

} // namespace zentor
