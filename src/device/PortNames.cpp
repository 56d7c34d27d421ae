/*
 * Sorts MIDI port names by how they hold the upgrade port name, matching case, and lists them for
 * display.
 */
#include "PortNames.h"

namespace zentor
{

bool isUpgradePortName (const juce::String& portName)
{
    return portName.containsWholeWord (kUpgradePortName);
}

bool containsUpgradePortName (const juce::String& portName)
{
    return portName.contains (kUpgradePortName);
}

bool isResettableOutputName (const juce::String& portName)
{
    return portName.trim().isNotEmpty() && containsUpgradePortName (portName);
}

juce::StringArray listMidiPortNames (MidiPorts& ports, bool outputs)
{
    auto names = outputs ? ports.getOutputNames() : ports.getInputNames();
    names.removeDuplicates (false);

    // Runs backwards so that a removal shifts no unvisited entry. Positions may no longer match
    // those openOutput() takes.
    for (int i = names.size(); --i >= 0;)
        if (names[i].trim().isEmpty())
            names.remove (i);

    return names;
}

} // namespace zentor
