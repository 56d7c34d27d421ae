/*
 * Plays the app at the far end of a port pair, so that tests can talk to the simulated controller
 * through the same ports the app would use. Frames go out as one message per byte. Replies come
 * back through handleIncomingMidiMessage, which records them under the lock and wakes
 * waitForMessages. The getters hand out copies, so a test may read them while more messages
 * arrive.
 */
#include "AppSide.h"

namespace zentor::sim::test
{

int codeOf (const juce::MidiMessage& message)
{
    return message.getRawDataSize() >= 2 ? message.getRawData()[1] : -1;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

std::vector<std::string> toStd (const juce::StringArray& names)
{
    std::vector<std::string> result;

    for (const auto& name : names)
        result.push_back (name.toStdString());

    return result;
}

AppSide::AppSide (MidiPorts& ports, const juce::String& portName)
    : output (openOutputNamed (ports, portName)),
      input (openInputNamed (ports, portName, *this))
{
    // Started only here, once every member is built, because the callback uses the lock and the
    // lists.
    if (input != nullptr)
        input->start();
}

AppSide::~AppSide()
{
    if (input != nullptr)
        input->stop();

    input.reset();
}

void AppSide::send (const Bytes& frameBytes)
{
    for (auto b : frameBytes)
        send (nibbleOf (b));
}

void AppSide::send (const juce::MidiMessage& message)
{
    if (output != nullptr)
        output->sendMessageNow (message);
}

bool AppSide::waitForMessages (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // Messages that came in before the call count too, so a reply that beats the wait is not
    // missed.
    return arrived.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this, count]
                             { return received.size() >= count; });
}

std::vector<juce::MidiMessage> AppSide::getReceived() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received;
}

std::vector<int> AppSide::getCodes() const
{
    std::vector<int> codes;

    // Goes through the copy from getReceived, so the lock is not held while the codes are read.
    for (const auto& message : getReceived())
        codes.push_back (codeOf (message));

    return codes;
}

std::vector<std::thread::id> AppSide::getCallbackThreads() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return threads;
}

bool AppSide::sawNonNullSource() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return nonNullSource;
}

void AppSide::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        received.push_back (message);
        threads.push_back (std::this_thread::get_id());
        nonNullSource = nonNullSource || source != nullptr;
    }

    arrived.notify_all();
}

} // namespace zentor::sim::test
