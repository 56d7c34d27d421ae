/*
 * Reads the current MIDI port lists to find boot-loaders, and turns what it finds into leave to go
 * on or a reason to refuse. Nothing is kept between calls, so an answer holds only for the moment
 * it was given. With a socket, ports are matched by name and socket together; without one,
 * counting names is all that is left to decide by.
 */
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
    // A unit can show both an input and an output, so a sum would count it twice: 2 inputs and 1
    // output give 2, not 3.
    return juce::jmax (countUpgradePortNames (ports.getInputNames()), countUpgradePortNames (ports.getOutputNames()));
}

juce::String socketOfPort (MidiPorts& ports, const juce::String& portName)
{
    const auto outputs = ports.getOutputs();
    const auto* port = findPort (outputs, portName);
    return port != nullptr ? port->socket : juce::String();
}

juce::String bootloaderAtSocket (MidiPorts& ports, const juce::String& socket)
{
    // Ports can be listed without a socket, and an empty argument would match those.
    if (socket.isEmpty())
        return {};

    const auto inputs = ports.getInputs();

    for (const auto& output : ports.getOutputs())
        if (output.socket == socket && isUpgradePortName (output.name) && findPort (inputs, output.name, socket) != nullptr)
            return output.name;

    return {};
}

std::optional<DeviceFailure> refusalToBegin (MidiPorts& ports, const juce::String& controllerPort, const juce::String& socket)
{
    if (isUpgradePortName (controllerPort))
        return DeviceFailure::bootloaderPresent;

    if (socket.isEmpty())
        return countBootloaderUnits (ports) > 0 ? std::optional<DeviceFailure> (DeviceFailure::bootloaderPresent) : std::nullopt;

    // A boot-loader without a socket cannot be ruled out as sitting in the unit's, so it counts as
    // a risk too.
    const auto isTwinRisk = [&socket] (const MidiPortInfo& port)
    { return isUpgradePortName (port.name) && (port.socket.isEmpty() || port.socket == socket); };

    for (const auto& port : ports.getInputs())
        if (isTwinRisk (port))
            return DeviceFailure::bootloaderPresent;

    for (const auto& port : ports.getOutputs())
        if (isTwinRisk (port))
            return DeviceFailure::bootloaderPresent;

    return std::nullopt;
}

std::optional<DeviceFailure> refusalToOpenBootloader (MidiPorts& ports, const juce::String& socket)
{
    if (socket.isNotEmpty())
    {
        if (bootloaderAtSocket (ports, socket).isNotEmpty())
            return std::nullopt;

        return countBootloaderUnits (ports) > 0 ? std::optional<DeviceFailure> (DeviceFailure::bootloaderNotAtSocket) : std::nullopt;
    }

    // Exactly one boot-loader passes, and so does none: a missing port then shows up when the
    // ports are opened.
    if (countBootloaderUnits (ports) > 1)
        return DeviceFailure::severalBootloaders;

    return std::nullopt;
}

} // namespace zentor
