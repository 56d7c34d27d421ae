/*
 * Passes messages to an app callback only between start() and stop(), with one lock around both
 * the flag and the call.
 */
#include "InputConnection.h"

namespace zentor::sim
{

InputConnection::InputConnection (std::shared_ptr<Endpoint> endpointToUse, juce::MidiInputCallback& callbackToUse)
    : endpoint (std::move (endpointToUse)),
      callback (callbackToUse)
{
}

void InputConnection::start()
{
    const std::lock_guard<std::recursive_mutex> guard (callbackLock);
    started = true;
}

void InputConnection::stop()
{
    const std::lock_guard<std::recursive_mutex> guard (callbackLock);
    started = false;
}

void InputConnection::deliver (const juce::MidiMessage& message)
{
    const std::lock_guard<std::recursive_mutex> guard (callbackLock);

    // No real MidiInput exists here, so the callback gets a null source and must not use it.
    if (started && endpoint->pluggedIn)
        callback.handleIncomingMidiMessage (nullptr, message);
}

} // namespace zentor::sim
