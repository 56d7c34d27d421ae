#include "MidiPorts.h"

namespace zentor
{

std::unique_ptr<MidiInputPort> openInputNamed (MidiPorts& ports, const juce::String& name, juce::MidiInputCallback& callback)
{
    const auto index = ports.getInputNames().indexOf (name);
    return index >= 0 ? ports.openInput (index, callback) : nullptr;
}

std::unique_ptr<MidiOutputPort> openOutputNamed (MidiPorts& ports, const juce::String& name)
{
    const auto index = ports.getOutputNames().indexOf (name);
    return index >= 0 ? ports.openOutput (index) : nullptr;
}

} // namespace zentor
