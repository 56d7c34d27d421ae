/*
 * Keeps the list of plugged-in endpoints and routes messages between their devices and the app.
 * deliverToApp() takes a device's message to the inputs opened on its endpoint, while
 * sendFromApp() records an app message and passes it to the device. Both collect shared pointers
 * under the lock and make their calls after releasing it, so a device or callback can call back
 * into the registry without dead-locking. An endpoint that leaves the list may live on in open
 * ports, and its pluggedIn flag tells them it is gone.
 */
#include "PortRegistry.h"

#include <algorithm>

namespace zentor::sim
{

EndpointId PortRegistry::plugIn (const EndpointLayout& layout, std::shared_ptr<VirtualDevice> device)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto id = nextId++;
    endpoints.push_back (std::make_shared<Endpoint> (id, layout, std::move (device)));
    return id;
}

bool PortRegistry::unplug (EndpointId id)
{
    std::shared_ptr<VirtualDevice> released;

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = std::find_if (endpoints.begin(), endpoints.end(), [id] (const auto& e)
                                         { return e->id == id; });

        if (found == endpoints.end())
            return false;

        (*found)->pluggedIn = false;
        released = std::move ((*found)->device);
        endpoints.erase (found);
    }

    // The device may be released here for good: outside the lock, as its destructor may call back.
    return true;
}

void PortRegistry::unplugAll()
{
    // Declared before the guard so that it is destroyed after it: the devices are then released
    // with the lock already free, and their destructors may call the registry.
    std::vector<std::shared_ptr<VirtualDevice>> released;

    const std::lock_guard<std::mutex> guard (lock);

    for (auto& endpoint : endpoints)
    {
        endpoint->pluggedIn = false;
        released.push_back (std::move (endpoint->device));
    }

    endpoints.clear();
}

// The caller must hold the lock. The mutex is not recursive, so code that holds it must use this
// and not find().
std::shared_ptr<Endpoint> PortRegistry::findLocked (EndpointId id) const
{
    for (const auto& endpoint : endpoints)
        if (endpoint->id == id)
            return endpoint;

    return nullptr;
}

std::shared_ptr<Endpoint> PortRegistry::find (EndpointId id) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return findLocked (id);
}

MidiPortList PortRegistry::getPorts (bool wantInputs) const
{
    const std::lock_guard<std::mutex> guard (lock);
    MidiPortList ports;

    for (const auto& endpoint : endpoints)
    {
        if (wantInputs && endpoint->layout.hasInput)
            ports.push_back ({ endpoint->layout.inputName, juce::String (endpoint->id), endpoint->layout.socket });
        else if (! wantInputs && endpoint->layout.hasOutput)
            ports.push_back ({ endpoint->layout.outputName, juce::String (endpoint->id), endpoint->layout.socket });
    }

    return ports;
}

// An endpoint's input and output share one identifier, such as "3", so the direction has to be
// given. An endpoint without a port in that direction is not found.
std::shared_ptr<Endpoint> PortRegistry::findListed (const juce::String& identifier, bool wantInputs) const
{
    const std::lock_guard<std::mutex> guard (lock);

    for (const auto& endpoint : endpoints)
        if ((wantInputs ? endpoint->layout.hasInput : endpoint->layout.hasOutput) && identifier == juce::String (endpoint->id))
            return endpoint;

    return nullptr;
}

// The new connection is listed at once but passes nothing on until its start() is called.
std::shared_ptr<InputConnection> PortRegistry::connectInput (std::shared_ptr<Endpoint> endpoint, juce::MidiInputCallback& callback)
{
    auto connection = std::make_shared<InputConnection> (std::move (endpoint), callback);

    const std::lock_guard<std::mutex> guard (lock);
    inputs.push_back (connection);
    return connection;
}

// Only keeps later deliveries from finding the connection. A delivery that has already collected
// it can still reach it, unless its stop() was called.
void PortRegistry::disconnectInput (const InputConnection& connection)
{
    const std::lock_guard<std::mutex> guard (lock);
    inputs.erase (std::remove_if (inputs.begin(), inputs.end(), [&connection] (const auto& c)
                                  { return c.get() == &connection; }),
                  inputs.end());
}

void PortRegistry::connectOutput (const Endpoint& endpoint)
{
    const std::lock_guard<std::mutex> guard (lock);
    ++openOutputs[endpoint.layout.outputName];
}

// Each call must match an earlier connectOutput() for the same endpoint, as nothing keeps the
// count from going below zero.
void PortRegistry::disconnectOutput (const Endpoint& endpoint)
{
    const std::lock_guard<std::mutex> guard (lock);
    --openOutputs[endpoint.layout.outputName];
}

void PortRegistry::deliverToApp (const Endpoint& endpoint, const juce::MidiMessage& message)
{
    std::vector<std::shared_ptr<InputConnection>> listeners;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (! endpoint.pluggedIn)
            return;

        // Compared by address and not by name, since two endpoints may bear the same name.
        for (const auto& connection : inputs)
            if (&connection->getEndpoint() == &endpoint)
                listeners.push_back (connection);
    }

    // Stamped on arrival, as the system's MIDI layer does.
    const juce::MidiMessage stamped (message, juce::Time::getMillisecondCounterHiRes() * 0.001);

    // The list holds its own references, so a callback may disconnect its input during this loop
    // without destroying a connection still in use.
    for (const auto& connection : listeners)
        connection->deliver (stamped);
}

void PortRegistry::sendFromApp (const Endpoint& endpoint, const juce::MidiMessage& message)
{
    std::shared_ptr<VirtualDevice> device;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (! endpoint.pluggedIn)
            return;

        // Recorded before the device is called, so the message already counts as sent when the
        // device handles it. Messages to an unplugged endpoint are not recorded.
        sentMessages[endpoint.layout.outputName].push_back (message);
        // This copy keeps the device alive through the call below, even if another thread unplugs
        // the endpoint meanwhile.
        device = endpoint.device;
    }

    if (device != nullptr)
        device->handleMessageFromApp (endpoint.id, message);
}

std::vector<juce::MidiMessage> PortRegistry::getSentMessages (const juce::String& outputName) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = sentMessages.find (outputName);
    return found != sentMessages.end() ? found->second : std::vector<juce::MidiMessage>();
}

int PortRegistry::countSentMessages (const juce::String& outputName) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = sentMessages.find (outputName);
    return found != sentMessages.end() ? static_cast<int> (found->second.size()) : 0;
}

void PortRegistry::clearSentMessages()
{
    const std::lock_guard<std::mutex> guard (lock);
    sentMessages.clear();
}

// Counts connections, whether started or not, and includes those whose endpoint has been unplugged
// until they are disconnected.
int PortRegistry::countOpenInputs (const juce::String& inputName) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return static_cast<int> (std::count_if (inputs.begin(), inputs.end(),
                                            [&inputName] (const auto& c)
                                            { return c->getEndpoint().layout.inputName == inputName; }));
}

int PortRegistry::countOpenOutputs (const juce::String& outputName) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = openOutputs.find (outputName);
    return found != openOutputs.end() ? found->second : 0;
}

} // namespace zentor::sim
