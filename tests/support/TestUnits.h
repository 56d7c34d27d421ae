#pragma once

#include "TestPorts.h"
#include "simulator/ControllerConfig.h"

namespace zentor::testing
{

/** A unit whose upgrade was cut short: in its boot-loader with an erased flash, which it leaves
    only once a whole application of `applicationSize` bytes has been written. */
inline sim::ControllerConfig interruptedUnitConfig (int applicationSize, const juce::String& upgradePortName = kBootloaderPort,
                                                    int restartTimeMs = 0)
{
    sim::ControllerConfig config;
    config.startMode = sim::ControllerMode::bootloader;
    config.startsErased = true;
    config.completeApplicationSize = applicationSize;
    config.upgradePortName = upgradePortName;
    config.restartTimeMs = restartTimeMs;
    return config;
}

} // namespace zentor::testing
