/*
 * Groups MIDI ports into units by the USB socket they sit in, and answers two related questions:
 * which unit outputs show no socket, and whether a socket holds a unit. The functions work on the
 * port lists they are given and keep nothing between calls. Ports that classifyPort calls other
 * are left out throughout.
 */
#include "HubSockets.h"

namespace zentor
{
namespace
{

bool listedIn (const MidiPortList& ports, const juce::String& name, const juce::String& socket)
{
    for (const auto& port : ports)
        if (port.name == name && port.socket == socket)
            return true;

    return false;
}

} // namespace

std::vector<SocketUnit> unitsBySocket (const MidiPortList& inputs, const MidiPortList& outputs)
{
    std::vector<SocketUnit> units;

    const auto add = [&] (const MidiPortInfo& port, PortKind kind, bool complete)
    {
        for (auto& unit : units)
        {
            if (unit.socket != port.socket)
                continue;

            // A boot-loader replaces a normal-mode entry whole, name and completeness included,
            // but keeps its place in the list. Otherwise the first port seen in a socket stays, so
            // an input met in the second pass does not overwrite its output.
            if (unit.kind != PortKind::bootloader && kind == PortKind::bootloader)
                unit = { port.socket, port.name, kind, complete };

            return;
        }

        units.push_back ({ port.socket, port.name, kind, complete });
    };

    for (const auto& port : outputs)
        if (const auto kind = classifyPort (port.name); kind != PortKind::other && port.socket.isNotEmpty())
            add (port, kind, listedIn (inputs, port.name, port.socket));

    // An input whose output is not listed yet: the unit is arriving.
    for (const auto& port : inputs)
        if (const auto kind = classifyPort (port.name); kind != PortKind::other && port.socket.isNotEmpty())
            add (port, kind, listedIn (outputs, port.name, port.socket));

    return units;
}

MidiPortList unitPortsWithoutSocket (const MidiPortList& outputs)
{
    MidiPortList ports;

    for (const auto& port : outputs)
        if (classifyPort (port.name) != PortKind::other && port.socket.isEmpty())
            ports.push_back (port);

    return ports;
}

bool socketHoldsUnit (const MidiPortList& inputs, const MidiPortList& outputs, const juce::String& socket)
{
    // An empty socket matches any port here, so ports without one count too.
    for (const auto* list : { &inputs, &outputs })
        for (const auto& port : *list)
            if ((socket.isEmpty() || port.socket == socket) && classifyPort (port.name) != PortKind::other)
                return true;

    return false;
}

} // namespace zentor
