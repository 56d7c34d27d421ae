#include "Commands.h"
#include "ControllerSearch.h"

#include "../upgrade/SafeText.h"

namespace zentor
{
namespace
{

juce::var describePorts (const juce::String& heading, const juce::StringArray& names, Console& console)
{
    juce::Array<juce::var> list;
    console.result (heading + ":");

    if (names.isEmpty())
        console.result ("  (none)");

    for (const auto& name : names)
    {
        console.result ("  " + quoted (name).paddedRight (' ', 40) + "  " + describePortKind (classifyPort (name)));
        list.add (portObject (name));
    }

    return list;
}

} // namespace

ExitCode listPorts (CliEnvironment& env, Console& console)
{
    ResultDocument document ("ports");

    if (const auto system = env.midi.checkMidiSystem(); system.failed())
    {
        console.fail (system.getErrorMessage());
        console.printJson (document.finish (ExitCode::noMidiSystem, system.getErrorMessage()));
        return ExitCode::noMidiSystem;
    }

    document.set ("inputs", describePorts ("MIDI inputs", env.midi.getInputNames(), console));
    document.set ("outputs", describePorts ("MIDI outputs", env.midi.getOutputNames(), console));

    for (const auto& line : env.midi.takeSystemMessages())
        console.detail (line);

    console.printJson (document.finish (ExitCode::success));
    return ExitCode::success;
}

} // namespace zentor
