/*
 * Lists the computer's MIDI inputs and outputs with their kind and USB socket, as text lines and
 * as a JSON document. describePorts does both in one pass over a list: it prints a line for each
 * port and returns the array that listPorts puts in the document.
 */
#include "Commands.h"
#include "ControllerSearch.h"

#include "../upgrade/SafeText.h"

namespace zentor
{
namespace
{

juce::var describePorts (const juce::String& heading, const MidiPortList& ports, Console& console)
{
    juce::Array<juce::var> list;
    console.result (heading + ":");

    if (ports.empty())
        console.result ("  (none)");

    for (const auto& port : ports)
    {
        auto line = "  " + quoted (port.name).paddedRight (' ', 40) + "  " + describePortKind (classifyPort (port.name));

        if (port.socket.isNotEmpty())
            line << "  " << displaySafe (socketText (port.socket));

        console.result (line);
        list.add (portObject (port.name, port.socket));
    }

    return list;
}

} // namespace

ExitCode listPorts (CliEnvironment& env, Console& console)
{
    ResultDocument document ("ports");

    // The check comes first, so an unreachable MIDI system is reported as a failure and not as two
    // empty lists.
    if (const auto system = env.midi.checkMidiSystem(); system.failed())
    {
        console.fail (system.getErrorMessage());
        console.printJson (document.finish (ExitCode::noMidiSystem, system.getErrorMessage()));
        return ExitCode::noMidiSystem;
    }

    document.set ("inputs", describePorts ("MIDI inputs", env.midi.getInputs(), console));
    document.set ("outputs", describePorts ("MIDI outputs", env.midi.getOutputs(), console));

    for (const auto& line : env.midi.takeSystemMessages())
        console.detail (line);

    console.printJson (document.finish (ExitCode::success));
    return ExitCode::success;
}

} // namespace zentor
