#pragma once

#include "ControllerReport.h"

namespace zentor::sim
{

/** How a simulated controller presents itself. */
struct ControllerConfig
{
    /** Its ports in normal mode, as a real unit names them. */
    juce::String productPortName { "TARVEX K7 Kestrin Vale" };

    /** Its ports in its boot-loader; give each of several units its own ("Zentor firmware upgrade 2"). */
    juce::String upgradePortName { "Zentor firmware upgrade" };

    /** The product it is: decides the enter-upgrade-mode message it obeys and its erase parameter. */
    int productId = 187;

    /** How long it has no ports while it restarts (0: it comes back as soon as the simulator's
        thread gets to it). */
    int restartTimeMs = 300;

    /** The mode it is in when plugged in first. */
    ControllerMode startMode = ControllerMode::normal;

    /** Whether each of its outputs can be open only once at a time, as on Windows. */
    bool exclusiveOutputs = false;

    /** What its flash holds before the first erase: the old firmware, as far as a test cares. */
    juce::uint8 initialFlashFill = 0x00;
};

} // namespace zentor::sim
