/*
 * Joins the app's port interface to a shared PortRegistry that keeps the endpoints, connections
 * and sent messages. Opening a port looks up its endpoint and wraps it in a small object that
 * registers with the registry and signs off when destroyed. Messages from the app go through the
 * registry on the calling thread, while those to the app are first queued on the simulator's
 * thread. Port objects and queued deliveries share ownership of the registry, so they do not
 * depend on this object's lifetime.
 */
#include "VirtualMidiPorts.h"

#include "PortRegistry.h"

namespace zentor::sim
{
namespace
{

class VirtualInputPort final : public MidiInputPort
{
public:
    VirtualInputPort (std::shared_ptr<PortRegistry> registryToUse, std::shared_ptr<InputConnection> connectionToUse)
        : registry (std::move (registryToUse)),
          connection (std::move (connectionToUse))
    {
    }

    ~VirtualInputPort() override
    {
        // Stopping comes first, as it waits for a running callback to finish; the connection is
        // then taken off the registry with nothing using it.
        connection->stop();
        registry->disconnectInput (*connection);
    }

    void start() override { connection->start(); }
    void stop() override { connection->stop(); }

private:
    const std::shared_ptr<PortRegistry> registry;
    const std::shared_ptr<InputConnection> connection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualInputPort)
};

class VirtualOutputPort final : public MidiOutputPort
{
public:
    VirtualOutputPort (std::shared_ptr<PortRegistry> registryToUse, std::shared_ptr<Endpoint> endpointToUse)
        : registry (std::move (registryToUse)),
          endpoint (std::move (endpointToUse))
    {
        // Paired with disconnectOutput in the destructor, so the count of open outputs that
        // openOutput checks follows the lifetime of this object.
        registry->connectOutput (*endpoint);
    }

    ~VirtualOutputPort() override
    {
        registry->disconnectOutput (*endpoint);
    }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        registry->sendFromApp (*endpoint, message);
    }

private:
    const std::shared_ptr<PortRegistry> registry;
    const std::shared_ptr<Endpoint> endpoint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualOutputPort)
};

} // namespace

VirtualMidiPorts::VirtualMidiPorts()
    : registry (std::make_shared<PortRegistry>())
{
}

VirtualMidiPorts::~VirtualMidiPorts()
{
    // Ports the app still holds keep the registry alive, so the endpoints are unplugged explicitly
    // to make those ports dead. The thread member is joined after this body and before the
    // registry pointer is released.
    registry->unplugAll();
}

MidiPortList VirtualMidiPorts::getInputs()
{
    return registry->getPorts (true);
}

MidiPortList VirtualMidiPorts::getOutputs()
{
    return registry->getPorts (false);
}

std::unique_ptr<MidiInputPort> VirtualMidiPorts::openInput (const juce::String& identifier, juce::MidiInputCallback& callback)
{
    auto endpoint = registry->findListed (identifier, true);

    // An unknown identifier and a refusing port look the same to the caller: nullptr.
    if (endpoint == nullptr || endpoint->layout.refusesToOpen)
        return nullptr;

    return std::make_unique<VirtualInputPort> (registry, registry->connectInput (std::move (endpoint), callback));
}

std::unique_ptr<MidiOutputPort> VirtualMidiPorts::openOutput (const juce::String& identifier)
{
    auto endpoint = registry->findListed (identifier, false);

    if (endpoint == nullptr || endpoint->layout.refusesToOpen)
        return nullptr;

    // Exclusivity goes by output name, not by endpoint: an open output on one endpoint also blocks
    // an exclusive one of the same name on another.
    if (endpoint->layout.exclusiveOutput && registry->countOpenOutputs (endpoint->layout.outputName) > 0)
        return nullptr;

    return std::make_unique<VirtualOutputPort> (registry, std::move (endpoint));
}

EndpointId VirtualMidiPorts::plugIn (const EndpointLayout& layout, std::shared_ptr<VirtualDevice> device)
{
    return registry->plugIn (layout, std::move (device));
}

EndpointId VirtualMidiPorts::addPort (const juce::String& name)
{
    return plugIn (EndpointLayout::named (name));
}

EndpointId VirtualMidiPorts::addRefusingPort (const juce::String& name)
{
    auto layout = EndpointLayout::named (name);
    layout.refusesToOpen = true;
    return plugIn (layout);
}

bool VirtualMidiPorts::unplug (EndpointId endpoint)
{
    return registry->unplug (endpoint);
}

bool VirtualMidiPorts::isPluggedIn (EndpointId endpoint) const
{
    return registry->find (endpoint) != nullptr;
}

bool VirtualMidiPorts::sendToApp (EndpointId id, const juce::MidiMessage& message, int delayMs)
{
    // Being plugged in is checked now for the return value; true means queued, not delivered,
    // since the endpoint may be unplugged during the delay.
    auto endpoint = registry->find (id);

    if (endpoint == nullptr)
        return false;

    // Captures the registry and endpoint by shared_ptr and the message by value, so the task needs
    // neither this object nor the caller's message when it runs.
    thread.callAfter (delayMs, [target = registry, endpoint, message]
                      { target->deliverToApp (*endpoint, message); });

    return true;
}

void VirtualMidiPorts::callAfter (int delayMs, std::function<void()> task)
{
    thread.callAfter (delayMs, std::move (task));
}

std::vector<juce::MidiMessage> VirtualMidiPorts::getSentMessages (const juce::String& outputName) const
{
    return registry->getSentMessages (outputName);
}

int VirtualMidiPorts::countSentMessages (const juce::String& outputName) const
{
    return registry->countSentMessages (outputName);
}

void VirtualMidiPorts::clearSentMessages()
{
    registry->clearSentMessages();
}

int VirtualMidiPorts::countOpenInputs (const juce::String& inputName) const
{
    return registry->countOpenInputs (inputName);
}

int VirtualMidiPorts::countOpenOutputs (const juce::String& outputName) const
{
    return registry->countOpenOutputs (outputName);
}

} // namespace zentor::sim
