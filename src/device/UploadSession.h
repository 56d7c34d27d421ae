#pragma once

#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"
#include "ImageSize.h"
#include "ProductId.h"
#include "UploadObserver.h"
#include "WireProtocol.h"

#include <atomic>
#include <optional>

namespace zentor
{

/** The link to a controller in its boot-loader: its two MIDI ports, the firmware image in memory,
    the reply flags, and the upload session that streams the image frame by frame. */
class UploadSession final : public juce::MidiInputCallback
{
public:
    static constexpr int kMinImageSize = zentor::kMinImageSize;
    static constexpr int kMaxImageSize = zentor::kMaxImageSize;
    static constexpr int kReplyPollMs = 33;
    static constexpr int kLongWaitPolls = 180;
    static constexpr int kShortWaitPolls = 30;

    /** The product decides the erase parameter; it is fixed for the session's life. */
    UploadSession (MidiPorts& ports, Clock& clock, ProductId product, UploadObserver& observer);
    ~UploadSession() override;

    /** Runs on the MIDI input's thread: sets the reply flag of the message's code, nothing else. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Opens the first input and the first output of this name (in `socket`, when one is given). */
    void openPorts (const juce::String& portName, const juce::String& socket = {});
    bool arePortsOpen() const noexcept;

    /** Releases whichever of the two ports is open. */
    void closePorts();

    /** The image to send, as read from `source` (kept to say where it came from). */
    void setImage (const juce::MemoryBlock& image, const juce::File& source = {});

    ProductId getProductId() const noexcept { return productId; }

    /** Connect, erase, every block, reset; each frame followed by a wait for its reply. Nothing
        when the image was flashed and the unit reset; else what failed (its text for people is
        deviceFailureText). */
    std::optional<DeviceFailure> uploadFirmware();

    /** Frames sent and replies received (codes the session knows) since the session was made;
        the replies are counted on the MIDI thread. */
    int getFramesSent() const noexcept { return framesSent.load(); }
    int getRepliesReceived() const noexcept { return repliesReceived.load(); }

    /** What the last session failed of, or nothing when it succeeded (or none ran yet). */
    std::optional<DeviceFailure> getLastFailure() const noexcept { return lastFailure; }
    void clearReplyFlags() noexcept;

    int getImageSize() const noexcept { return imageSize; }
    const juce::File& getImageFile() const noexcept { return imageFile; }
    const char* getImageData() const noexcept { return imageData.get(); }
    bool isInputOpen() const noexcept { return midiInput != nullptr; }
    bool isOutputOpen() const noexcept { return midiOutput != nullptr; }

private:
    /** A connect, erase or reset stage: its progress report (none when negative), its status, its
        frame, and the wait for its reply. */
    struct CommandStage
    {
        UploadStage stage;
        int progress;
        const Frame& frame;
        juce::uint8 parameter;
        int pauseMs;
        std::atomic<bool>& flag;
        DeviceFailure failure;
    };

    std::optional<DeviceFailure> runCommand (const CommandStage& stage, int total);

    /** Polls the message loop until `flag` is seen set (true) or the session's poll count reaches
        `limit` (false; the count starts over from 0). */
    bool waitForReply (const std::atomic<bool>& flag, int limit);

    /** The same wait off the message thread (a unit of a parallel station): woken by the reply. */
    bool waitForReplySignal (const std::atomic<bool>& flag, int limit);
    /** Records the failure; the two port checks change nothing else. */
    std::optional<DeviceFailure> refuse (DeviceFailure failure);

    /** Records the failure and clears the reply flags, as every failure after the port checks does. */
    std::optional<DeviceFailure> fail (DeviceFailure failure);

    MidiPorts& ports;
    Clock& clock;
    UploadObserver& observer;
    std::unique_ptr<MidiInputPort> midiInput;
    std::unique_ptr<MidiOutputPort> midiOutput;
    juce::File imageFile;
    juce::HeapBlock<char> imageData;
    int imageSize = 0;
    const ProductId productId;

    std::atomic<bool> resetAcked { false };
    std::atomic<bool> blockAcked { false };
    std::atomic<bool> eraseAcked { false };
    std::atomic<bool> connectAcked { false };

    juce::WaitableEvent replyArrived; // signalled by every reply the session knows
    int pollCount = 0;
    std::optional<DeviceFailure> lastFailure;
    std::atomic<int> framesSent { 0 };
    std::atomic<int> repliesReceived { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UploadSession)
};

} // namespace zentor
