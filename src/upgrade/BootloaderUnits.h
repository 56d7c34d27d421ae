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

/** Why the enter-upgrade-mode message must not go to `controllerPort` now, if it must not: the port
    is a boot-loader's own, or a boot-loader is present, into which the unit would restart as a twin
    that nothing could tell apart from it. */
std::optional<DeviceFailure> refusalToBegin (MidiPorts& ports, const juce::String& controllerPort);

/** Why a boot-loader must not be opened now, if it must not: more than one unit is in its
    boot-loader, and which one a port leads to cannot be told. */
std::optional<DeviceFailure> refusalToOpenBootloader (MidiPorts& ports);

} // namespace zentor
