#pragma once

#include "Endpoint.h"
#include "SimulatorThread.h"

#include "platform/MidiPorts.h"

#include <memory>
#include <vector>

namespace zentor::sim
{

class PortRegistry;

/** In-process MIDI ports for tests and the demo: devices and plain ports are plugged in and
    unplugged at run time, and messages travel between them and the app as through the system.

    - App to device: MidiOutputPort::sendMessageNow hands the message to the device at once, on the
      sending thread, and records it under the output's name.
    - Device to app: sendToApp queues the message for the simulator's own thread, which hands it to
      every started input opened on that endpoint (source nullptr), never on the sender's thread.
    - MidiInputPort::stop() and the input's destruction return only once no callback is running,
      and none runs afterwards (from inside its own callback, stop() only prevents further ones).
    - Once an endpoint is unplugged its names vanish from the lists, its open outputs send nothing
      and its inputs receive nothing more.

    Devices must be unplugged (simulated controllers destroyed) before this object. Ports the app
    still holds afterwards are harmless: they are dead. */
class VirtualMidiPorts final : public zentor::MidiPorts
{
public:
    VirtualMidiPorts();
    ~VirtualMidiPorts() override;

    MidiPortList getInputs() override;
    MidiPortList getOutputs() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

    /** Adds an endpoint after the existing ones. Without a device, what the app sends is only recorded. */
    EndpointId plugIn (const EndpointLayout& layout, std::shared_ptr<VirtualDevice> device = {});

    /** A plain input and output of this name (blank and duplicate names are allowed). */
    EndpointId addPort (const juce::String& name);

    /** A plain input and output of this name that cannot be opened. */
    EndpointId addRefusingPort (const juce::String& name);

    /** Removes the endpoint; false if it was not plugged in. */
    bool unplug (EndpointId endpoint);

    bool isPluggedIn (EndpointId endpoint) const;

    /** Queues a message from the endpoint's device to the app, delivered after `delayMs` on the
        simulator's thread if the endpoint is still plugged in then. False if it is not plugged in now. */
    bool sendToApp (EndpointId endpoint, const juce::MidiMessage& message, int delayMs = 0);

    /** Runs `task` on the simulator's thread after `delayMs`, after everything queued before it
        for the same moment (see SimulatorThread). */
    void callAfter (int delayMs, std::function<void()> task);

    /** What the app sent on outputs of this name, in order, while their device was plugged in. */
    std::vector<juce::MidiMessage> getSentMessages (const juce::String& outputName) const;
    int countSentMessages (const juce::String& outputName) const;
    void clearSentMessages();

    /** Ports of this name that the app holds open (unplugged or not). */
    int countOpenInputs (const juce::String& inputName) const;
    int countOpenOutputs (const juce::String& outputName) const;

private:
    std::shared_ptr<PortRegistry> registry;
    SimulatorThread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualMidiPorts)
};

} // namespace zentor::sim
