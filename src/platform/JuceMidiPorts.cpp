#include "MidiPorts.h"

namespace zentor
{
namespace
{

juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;

    for (const auto& device : devices)
        names.add (device.name);

    return names;
}

class JuceMidiInputPort final : public MidiInputPort
{
public:
    explicit JuceMidiInputPort (std::unique_ptr<juce::MidiInput> in)
        : input (std::move (in))
    {}

    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceMidiInputPort)
};

class JuceMidiOutputPort final : public MidiOutputPort
{
public:
    explicit JuceMidiOutputPort (std::unique_ptr<juce::MidiOutput> out)
        : output (std::move (out))
    {}

    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceMidiOutputPort)
};

class JuceMidiPorts final : public MidiPorts
{
public:
    juce::StringArray getInputNames() override { return namesOf (juce::MidiInput::getAvailableDevices()); }
    juce::StringArray getOutputNames() override { return namesOf (juce::MidiOutput::getAvailableDevices()); }

    std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback& callback) override
    {
        const auto devices = juce::MidiInput::getAvailableDevices();

        if (! juce::isPositiveAndBelow (index, devices.size()))
            return nullptr;

        if (auto input = juce::MidiInput::openDevice (devices.getReference (index).identifier, &callback))
            return std::make_unique<JuceMidiInputPort> (std::move (input));

        return nullptr;
    }

    std::unique_ptr<MidiOutputPort> openOutput (int index) override
    {
        const auto devices = juce::MidiOutput::getAvailableDevices();

        if (! juce::isPositiveAndBelow (index, devices.size()))
            return nullptr;

        if (auto output = juce::MidiOutput::openDevice (devices.getReference (index).identifier))
            return std::make_unique<JuceMidiOutputPort> (std::move (output));

        return nullptr;
    }
};

} // namespace

MidiPorts& systemMidiPorts()
{
    static JuceMidiPorts ports;
    return ports;
}

} // namespace zentor
