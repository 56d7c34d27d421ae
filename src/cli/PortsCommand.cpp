#include "Commands.h"
#include "ControllerSearch.h"

namespace zentor
{
namespace
{

juce::var describePorts (const juce::String& heading, const juce::StringArray& names, Console& console)
{
    juce::Array<juce::var> list;
    console.say (heading + ":");

    if (names.isEmpty())
        console.say ("  (none)");

    for (const auto& name : names)
    {
        const auto kind = classifyPort (name);
        console.say ("  " + ("\"" + name + "\"").paddedRight (' ', 40) + "  " + describePortKind (kind));

        auto entry = makeObject();
        entry.getDynamicObject()->setProperty ("name", name);
        entry.getDynamicObject()->setProperty ("kind", jsonPortKind (kind));
        list.add (entry);
    }

    return list;
}

} // namespace

ExitCode listPorts (CliEnvironment& env, Console& console)
{
    auto document = makeObject();
    auto* object = document.getDynamicObject();
    object->setProperty ("command", "ports");
    object->setProperty ("ok", true);
    object->setProperty ("inputs", describePorts ("MIDI inputs", env.midi.getInputNames(), console));
    object->setProperty ("outputs", describePorts ("MIDI outputs", env.midi.getOutputNames(), console));
    console.printJson (document);
    return ExitCode::success;
}

} // namespace zentor
