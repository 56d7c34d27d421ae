#include "BootloaderUnits.h"

#include "../device/PortNames.h"

namespace zentor
{
namespace
{

int countUpgradePortNames (const juce::StringArray& names)
{
    int count = 0;

    for (const auto& name : names)
        if (isUpgradePortName (name))
            ++count;

    return count;
}

} // namespace

int countBootloaderUnits (MidiPorts& ports)
{
    return juce::jmax (countUpgradePortNames (ports.getInputNames()), countUpgradePortNames (ports.getOutputNames()));
}

std::optional<DeviceFailure> refusalToBegin (MidiPorts& ports, const juce::String& controllerPort)
{
    if (isUpgradePortName (controllerPort) || countBootloaderUnits (ports) > 0)
        return DeviceFailure::bootloaderPresent;

    return std::nullopt;
}

std::optional<DeviceFailure> refusalToOpenBootloader (MidiPorts& ports)
{
    if (countBootloaderUnits (ports) > 1)
        return DeviceFailure::severalBootloaders;

    return std::nullopt;
}

} // namespace zentor
