#pragma once

#include "../device/ProductId.h"
#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"

namespace zentor
{

/** The one message that sends a unit in normal mode into its boot-loader, through its open output.
    The caller keeps the output open while the unit restarts. A boot-loader must never get it. */
void sendEnterUpgradeMode (MidiOutputPort& controllerOutput, ProductId product);

/** The reset frame, through a boot-loader's open output: the unit restarts at once. */
void sendResetFrame (MidiOutputPort& bootloaderOutput, Clock& clock);

} // namespace zentor
