#include "ReturnWatch.h"
#include "BootloaderUnits.h"

#include "../device/ProductId.h"

namespace zentor
{

ReturnWatch::ReturnWatch (MidiPorts& portsToWatch, juce::String normalName)
    : ports (portsToWatch),
      normalPortName (std::move (normalName))
{
    normalBefore = countNormalPorts();
    bootloadersBefore = lastBootloaders = countBootloaderUnits (ports);
}

void ReturnWatch::recountBeforeRestart()
{
    bootloadersBefore = lastBootloaders = juce::jmax (bootloadersBefore, countBootloaderUnits (ports));
}

UnitWhereabouts ReturnWatch::look()
{
    const auto bootloaders = countBootloaderUnits (ports);
    arrivals += juce::jmax (0, bootloaders - lastBootloaders);
    lastBootloaders = bootloaders;

    // Read once the unit has gone: a boot-loader's port that comes back then is this unit's
    // again, unless this unit is seen in normal mode.
    const auto bootloaderGone = bootloaders < bootloadersBefore + arrivals;

    if (bootloaderGone && countNormalPorts() > normalBefore)
        return UnitWhereabouts::normal;

    if (wentAway && bootloaders >= bootloadersBefore)
        return UnitWhereabouts::bootloader;

    wentAway = wentAway || bootloaders < bootloadersBefore;
    return UnitWhereabouts::restarting;
}

int ReturnWatch::countNormalPorts() const
{
    int count = 0;

    for (const auto& name : ports.getOutputNames())
        if (normalPortName.isEmpty() ? identifyProduct (name).id() == kSupportedProductId : name == normalPortName)
            ++count;

    return count;
}

} // namespace zentor
