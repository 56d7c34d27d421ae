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

    /** The USB socket it is plugged into ("1-1.3"), which its ports show in both modes; empty: the
        system tells none, as for a virtual port. */
    juce::String socket;

    /** Whether each of its outputs can be open only once at a time, as on Windows. */
    bool exclusiveOutputs = false;

    /** What its flash holds before the first erase: the old firmware, as far as a test cares. */
    juce::uint8 initialFlashFill = 0x00;

    /** The size in bytes of a complete application (0: the unit does not look). When set, its
        application counts as complete only when every block of that size was written since the
        last erase, and a unit whose application is incomplete starts in its boot-loader at every
        reset and power-up, as a boot-loader that finds no complete application does. */
    int completeApplicationSize = 0;

    /** It obeys the enter-upgrade-mode message by going, but its boot-loader never shows its port
        (until it is power-cycled). */
    bool bootloaderNeverAppears = false;

    /** Its flash is erased when it is first plugged in (0xFF throughout, so no application), as
        after an upgrade that was cut short. Takes effect with completeApplicationSize. */
    bool startsErased = false;
};

} // namespace zentor::sim
