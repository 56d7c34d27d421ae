#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace zentor::sim
{

/** Identifies one plugging-in of an endpoint. A device that is unplugged and plugged in again gets
    a new id, so ports the app opened on the old one stay dead, as with a real USB device. */
using EndpointId = int;

/** The device behind an endpoint. */
class VirtualDevice
{
public:
    virtual ~VirtualDevice() = default;

    /** A message the app sent on the endpoint's output. Called at once on the app's sending
        thread, as a USB transfer hands it over; answers go back through VirtualMidiPorts::sendToApp. */
    virtual void handleMessageFromApp (EndpointId endpoint, const juce::MidiMessage& message) = 0;
};

/** How an endpoint shows up among the app's MIDI ports. */
struct EndpointLayout
{
    /** Listed among the app's inputs: the port the device sends on. */
    juce::String inputName;
    /** Listed among the app's outputs: the port the app sends on. */
    juce::String outputName;
    bool hasInput = true;
    bool hasOutput = true;
    /** Listed, but opening either direction fails, like a port held by another program. */
    bool refusesToOpen = false;
    /** Its output can be open only once at a time, as with the Windows MIDI API: a second open
        fails while the first is held. */
    bool exclusiveOutput = false;

    /** The USB socket the device sits in ("1-1.3"), as the system would tell it; empty: none. */
    juce::String socket;

    /** An input and an output of the same name, as a USB MIDI device offers. */
    static EndpointLayout named (const juce::String& name);
};

/** One plugged-in endpoint. Open ports keep it alive after it was unplugged, so they can tell. */
struct Endpoint
{
    Endpoint (EndpointId idToUse, const EndpointLayout& layoutToUse, std::shared_ptr<VirtualDevice> deviceToUse)
        : id (idToUse),
          layout (layoutToUse),
          device (std::move (deviceToUse))
    {
    }

    const EndpointId id;
    const EndpointLayout layout;
    std::atomic<bool> pluggedIn { true };

    /** Guarded by the registry's lock; released when the endpoint is unplugged. */
    std::shared_ptr<VirtualDevice> device;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Endpoint)
};

} // namespace zentor::sim
