#pragma once

#include "ControllerSearch.h"

#include "../platform/MidiPorts.h"

#include <vector>

namespace zentor
{

/** A unit as a parallel station sees it: the TarvexK7 or boot-loader ports listed in one USB socket. */
struct SocketUnit
{
    juce::String socket;
    juce::String name; // its output's name
    PortKind kind = PortKind::other;

    /** Whether it lists an input and an output there: a unit being plugged in may show one first. */
    bool complete = false;
};

/** The units listed now, one per socket, in the order of the outputs (a socket that shows a
    TarvexK7 and a boot-loader at once is taken by its boot-loader, which a reset must reach). */
std::vector<SocketUnit> unitsBySocket (const MidiPortList& inputs, const MidiPortList& outputs);

/** The TarvexK7 and boot-loader outputs that show no socket: a parallel station cannot tell them
    apart from one another, nor follow them through a restart. */
MidiPortList unitPortsWithoutSocket (const MidiPortList& outputs);

/** Whether any TarvexK7 or boot-loader port (input or output) is listed in `socket` (anywhere,
    when it is empty). */
bool socketHoldsUnit (const MidiPortList& inputs, const MidiPortList& outputs, const juce::String& socket);

} // namespace zentor
