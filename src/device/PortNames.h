#pragma once

#include "../platform/MidiPorts.h"

namespace zentor
{

/** The name under which a controller's boot-loader offers its MIDI ports. */
inline constexpr const char* kUpgradePortName = "Zentor firmware upgrade";

/** The name holds the upgrade port name as a whole word (no letter or digit glued to either side). */
bool isUpgradePortName (const juce::String& portName);

/** The name holds the upgrade port name anywhere. */
bool containsUpgradePortName (const juce::String& portName);

/** An output the reset of units left in their boot-loaders sends to: a name that is not blank and
    holds the upgrade port name anywhere (broader than what Activate accepts). */
bool isResettableOutputName (const juce::String& portName);

/** The MIDI output (or input) names in the system's order, duplicates and then blank names removed. */
juce::StringArray listMidiPortNames (MidiPorts& ports, bool outputs);

} // namespace zentor
