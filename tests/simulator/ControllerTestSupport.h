#pragma once

#include "AppSide.h"

#include "TestPorts.h"
#include "simulator/SimulatedController.h"

namespace zentor::sim::test
{

using zentor::testing::kBootloaderPort;
using zentor::testing::kUnitPort;

/** A unit that restarts at once, so tests wait on conditions only. */
ControllerConfig fastConfig (ControllerMode startMode = ControllerMode::normal);

/** The enter-upgrade-mode message as raw bytes in one MIDI message. */
juce::MidiMessage sysEx (const Bytes& bytes);

/** F0 1D 03 01 3B 00 7F 7F F7 */
juce::MidiMessage enterUpgradeMode187();

/** Each byte as its own Note On 9F hi lo. */
std::vector<juce::MidiMessage> asNotes (const Bytes& bytes);

std::vector<std::string> hexOf (const std::vector<juce::MidiMessage>& messages);

} // namespace zentor::sim::test
