/*
 * Finds a port by name and socket, opens it by its identifier, then reads the system's list again
 * before handing it over. The openers by name call those by name and socket with an empty socket,
 * and these pass their match to the listed openers. Nothing is remembered between calls.
 */
#include "MidiPorts.h"

namespace zentor
{
namespace
{

juce::StringArray namesOf (const MidiPortList& list)
{
    juce::StringArray names;

    for (const auto& port : list)
        names.add (port.name);

    return names;
}

} // namespace

// The result points into `list`, so it is valid only while that list lives unchanged. With two
// ports of one name in "1-1" and "1-2", socket "1-2" gives the second and an empty socket the
// first.
const MidiPortInfo* findPort (const MidiPortList& list, const juce::String& name, const juce::String& socket)
{
    for (const auto& port : list)
        if (port.name == name && (socket.isEmpty() || port.socket == socket))
            return &port;

    return nullptr;
}

juce::StringArray MidiPorts::getInputNames()
{
    return namesOf (getInputs());
}

juce::StringArray MidiPorts::getOutputNames()
{
    return namesOf (getOutputs());
}

namespace
{

bool isStillListed (const MidiPortList& list, const MidiPortInfo& port)
{
    for (const auto& listed : list)
        if (listed.identifier == port.identifier)
            return listed.name == port.name && listed.socket == port.socket;

    return false;
}

} // namespace

std::unique_ptr<MidiInputPort> openListedInput (MidiPorts& ports, const MidiPortInfo& port, juce::MidiInputCallback& callback)
{
    auto input = ports.openInput (port.identifier, callback);
    // The list is read after the opening: a check made before it would miss an identifier that
    // changed hands in between. On a mismatch, `input` still owns the port and closes it on
    // return.
    return input != nullptr && isStillListed (ports.getInputs(), port) ? std::move (input) : nullptr;
}

std::unique_ptr<MidiOutputPort> openListedOutput (MidiPorts& ports, const MidiPortInfo& port)
{
    auto output = ports.openOutput (port.identifier);
    return output != nullptr && isStillListed (ports.getOutputs(), port) ? std::move (output) : nullptr;
}

std::unique_ptr<MidiInputPort> openInputAt (MidiPorts& ports, const juce::String& name, const juce::String& socket, juce::MidiInputCallback& callback)
{
    // Kept in a local because `port` points into it until the opening is done.
    const auto inputs = ports.getInputs();
    const auto* port = findPort (inputs, name, socket);
    return port != nullptr ? openListedInput (ports, *port, callback) : nullptr;
}

std::unique_ptr<MidiOutputPort> openOutputAt (MidiPorts& ports, const juce::String& name, const juce::String& socket)
{
    const auto outputs = ports.getOutputs();
    const auto* port = findPort (outputs, name, socket);
    return port != nullptr ? openListedOutput (ports, *port) : nullptr;
}

std::unique_ptr<MidiInputPort> openInputNamed (MidiPorts& ports, const juce::String& name, juce::MidiInputCallback& callback)
{
    return openInputAt (ports, name, {}, callback);
}

std::unique_ptr<MidiOutputPort> openOutputNamed (MidiPorts& ports, const juce::String& name)
{
    return openOutputAt (ports, name, {});
}

} // namespace zentor
