#pragma once

#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"

namespace zentor
{

/** Sends the reset frame to every MIDI output whose name contains the upgrade port name, in the
    system's order, so that no controller is left in its boot-loader. Outputs that cannot be
    opened are skipped; nothing is reported. */
void resetBootloaderPorts (MidiPorts& ports, Clock& clock);

} // namespace zentor
