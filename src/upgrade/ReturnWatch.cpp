/*
 * Tells where a restarting unit is by comparing fresh port lists with counts taken at
 * construction. look must be called repeatedly: it remembers in wentAway and arrivals what earlier
 * readings showed, and one reading alone cannot tell a unit that has not left yet from one that
 * came back. A known socket replaces the counting altogether.
 */
#include "ReturnWatch.h"
#include "BootloaderUnits.h"

#include "../device/PortNames.h"
#include "../device/ProductId.h"

namespace zentor
{

ReturnWatch::ReturnWatch (MidiPorts& portsToWatch, juce::String normalName, juce::String unitSocket)
    : ports (portsToWatch),
      normalPortName (std::move (normalName)),
      socket (std::move (unitSocket))
{
    normalBefore = countNormalPorts();
    bootloadersBefore = lastBootloaders = countBootloaderUnits (ports);
}

void ReturnWatch::recountBeforeRestart()
{
    // The larger count is kept, so a port missing from this reading does not lower the baseline.
    // lastBootloaders moves along, or boot-loaders now in the baseline would be counted again as
    // arrivals.
    bootloadersBefore = lastBootloaders = juce::jmax (bootloadersBefore, countBootloaderUnits (ports));
}

UnitWhereabouts ReturnWatch::look()
{
    if (socket.isNotEmpty())
        return lookAtSocket();

    const auto bootloaders = countBootloaderUnits (ports);
    // With a baseline of 1, a second boot-loader gives arrivals 1 and a threshold of 2; once the
    // unit leaves, 1 < 2 shows it gone.
    arrivals += juce::jmax (0, bootloaders - lastBootloaders);
    lastBootloaders = bootloaders;

    // Read once the unit has gone: a boot-loader's port that comes back then is this unit's
    // again, unless this unit is seen in normal mode.
    const auto bootloaderGone = bootloaders < bootloadersBefore + arrivals;

    if (bootloaderGone && countNormalPorts() > normalBefore)
        return UnitWhereabouts::normal;

    // wentAway comes from an earlier call, since it is updated only below; until then a listed
    // boot-loader means the unit has not left yet.
    if (wentAway && bootloaders >= bootloadersBefore)
        return UnitWhereabouts::bootloader;

    wentAway = wentAway || bootloaders < bootloadersBefore;
    return UnitWhereabouts::restarting;
}

UnitWhereabouts ReturnWatch::lookAtSocket()
{
    auto inBootloader = false;
    auto inNormalMode = false;

    for (const auto& port : ports.getOutputs())
    {
        if (port.socket != socket)
            continue;

        inBootloader = inBootloader || isUpgradePortName (port.name);
        inNormalMode = inNormalMode || isNormalPortName (port.name);
    }

    // While both ports are listed in the socket, the lists are still changing and the answer stays
    // restarting.
    if (inNormalMode && ! inBootloader)
        return UnitWhereabouts::normal;

    if (wentAway && inBootloader)
        return UnitWhereabouts::bootloader;

    wentAway = wentAway || ! inBootloader;
    return UnitWhereabouts::restarting;
}

bool ReturnWatch::isNormalPortName (const juce::String& name) const
{
    return normalPortName.isEmpty() ? identifyProduct (name).id() == kSupportedProductId : name == normalPortName;
}

int ReturnWatch::countNormalPorts() const
{
    int count = 0;

    for (const auto& name : ports.getOutputNames())
        if (isNormalPortName (name))
            ++count;

    return count;
}

} // namespace zentor
