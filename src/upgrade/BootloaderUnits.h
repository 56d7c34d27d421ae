#pragma once

#include "../device/DeviceTexts.h"
#include "../platform/MidiPorts.h"

#include <optional>

namespace zentor
{

/** How many units show a boot-loader's port now: the larger of the number of inputs and of outputs
    whose names hold the upgrade port name as a whole word, counted on the system's raw lists, where
    two units in their boot-loaders show two ports of the same name (and where the system may rename
    a second one, as Windows does with a suffix). */
int countBootloaderUnits (MidiPorts& ports);

/** The USB socket of the first output listed under `portName` (a unit's), or empty: none can be
    told, or no such port is listed. */
juce::String socketOfPort (MidiPorts& ports, const juce::String& portName);

/** The name of the boot-loader listed in `socket` (an output and an input), or empty. */
juce::String bootloaderAtSocket (MidiPorts& ports, const juce::String& socket);

/** Why the enter-upgrade-mode message must not go to `controllerPort` now, if it must not: the port
    is a boot-loader's own, or a boot-loader is present, into which the unit would restart as a twin
    that nothing could tell apart from it. With the unit's `socket` known, a boot-loader that shows
    another socket is told apart by it and is no reason to refuse; one that shows none, or the
    unit's, still is. */
std::optional<DeviceFailure> refusalToBegin (MidiPorts& ports, const juce::String& controllerPort, const juce::String& socket = {});

/** Why a boot-loader must not be opened now, if it must not. Without the unit's socket: more than
    one unit is in its boot-loader, and which one a port leads to cannot be told. With it: none
    when a boot-loader is in that socket (it is the unit's, whatever else is listed); when none is
    but another is listed elsewhere, that one is not the unit. */
std::optional<DeviceFailure> refusalToOpenBootloader (MidiPorts& ports, const juce::String& socket = {});

} // namespace zentor
