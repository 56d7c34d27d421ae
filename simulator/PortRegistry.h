#pragma once

#include "InputConnection.h"

#include "platform/MidiPorts.h"

#include <map>
#include <mutex>
#include <vector>

namespace zentor::sim
{

/** The bookkeeping behind VirtualMidiPorts: which endpoints are plugged in and in what order,
    which app inputs listen to them, and what the app sent. Shared with the open ports, so that a
    port outliving the VirtualMidiPorts stays harmless. No device or app callback is ever called
    with the registry's lock held. */
class PortRegistry final
{
public:
    PortRegistry() = default;

    EndpointId plugIn (const EndpointLayout& layout, std::shared_ptr<VirtualDevice> device);
    bool unplug (EndpointId id);
    void unplugAll();

    /** The plugged-in endpoint of this id, or nullptr. */
    std::shared_ptr<Endpoint> find (EndpointId id) const;

    /** The plugged-in inputs (or outputs), in the order the endpoints were plugged in, each with
        its endpoint's number as its identifier (never reused). */
    MidiPortList getPorts (bool inputs) const;

    /** The plugged-in endpoint whose input (or output) has this identifier, or nullptr. */
    std::shared_ptr<Endpoint> findListed (const juce::String& identifier, bool inputs) const;

    std::shared_ptr<InputConnection> connectInput (std::shared_ptr<Endpoint> endpoint, juce::MidiInputCallback& callback);
    void disconnectInput (const InputConnection& connection);
    void connectOutput (const Endpoint& endpoint);
    void disconnectOutput (const Endpoint& endpoint);

    /** On the simulator's thread: hands the message to every app input opened on the endpoint. */
    void deliverToApp (const Endpoint& endpoint, const juce::MidiMessage& message);

    /** On the app's thread: records the message and hands it to the device, if still plugged in. */
    void sendFromApp (const Endpoint& endpoint, const juce::MidiMessage& message);

    std::vector<juce::MidiMessage> getSentMessages (const juce::String& outputName) const;
    int countSentMessages (const juce::String& outputName) const;
    void clearSentMessages();
    int countOpenInputs (const juce::String& inputName) const;
    int countOpenOutputs (const juce::String& outputName) const;

private:
    std::shared_ptr<Endpoint> findLocked (EndpointId id) const;

    mutable std::mutex lock;
    EndpointId nextId = 1;
    std::vector<std::shared_ptr<Endpoint>> endpoints;
    std::vector<std::shared_ptr<InputConnection>> inputs;
    std::map<juce::String, int> openOutputs;
    std::map<juce::String, std::vector<juce::MidiMessage>> sentMessages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortRegistry)
};

} // namespace zentor::sim
