#pragma once

#include "Endpoint.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>

namespace zentor::sim
{

/** An app input opened on an endpoint: the gate between the simulator's thread and the app's
    callback. A callback runs only while the gate's lock is held, so stop() returning means no
    callback is running and none will start. */
class InputConnection final
{
public:
    InputConnection (std::shared_ptr<Endpoint> endpointToUse, juce::MidiInputCallback& callbackToUse);

    void start();
    void stop();

    /** Hands the message to the callback if started and the endpoint is still plugged in. */
    void deliver (const juce::MidiMessage& message);

    const Endpoint& getEndpoint() const noexcept { return *endpoint; }

private:
    const std::shared_ptr<Endpoint> endpoint;
    juce::MidiInputCallback& callback;

    // Recursive, so that a callback may stop its own input without dead-locking.
    std::recursive_mutex callbackLock;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputConnection)
};

} // namespace zentor::sim
