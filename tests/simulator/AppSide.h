#pragma once

#include "HandFrames.h"

#include "simulator/VirtualMidiPorts.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zentor::sim::test
{

/** What the app would do with a port pair: opens the input (started) and the output of one name,
    sends hand-written frames byte by byte, and records what comes in, with the thread it came on. */
class AppSide final : public juce::MidiInputCallback
{
public:
    static constexpr int kSafetyTimeoutMs = 20000;

    AppSide (MidiPorts& ports, const juce::String& portName);
    ~AppSide() override;

    bool isOpen() const noexcept { return input != nullptr && output != nullptr; }

    void send (const Bytes& frameBytes);
    void send (const juce::MidiMessage& message);

    /** Blocks until at least `count` messages came in (false after the safety timeout). */
    bool waitForMessages (size_t count, int timeoutMs = kSafetyTimeoutMs) const;

    std::vector<juce::MidiMessage> getReceived() const;

    /** Each received message as the app reads its reply code: byte 1, or -1 without one. */
    std::vector<int> getCodes() const;

    std::vector<std::thread::id> getCallbackThreads() const;
    bool sawNonNullSource() const;

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::vector<juce::MidiMessage> received;
    std::vector<std::thread::id> threads;
    bool nonNullSource = false;

    std::unique_ptr<MidiOutputPort> output;
    // Last, so it is gone before anything its callback touches.
    std::unique_ptr<MidiInputPort> input;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppSide)
};

/** Byte 1 of a message, or -1 without one. */
int codeOf (const juce::MidiMessage& message);

/** Polls until the condition holds; false only after the safety timeout (a hang, not a verdict). */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = AppSide::kSafetyTimeoutMs);

/** Names as standard strings, so that a failing comparison prints them. */
std::vector<std::string> toStd (const juce::StringArray& names);

} // namespace zentor::sim::test
