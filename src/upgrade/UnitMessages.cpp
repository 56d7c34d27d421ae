/*
 * Sends the two messages that restart a unit, one into its boot-loader and one out of it, through
 * outputs the caller has opened.
 */
#include "UnitMessages.h"

#include "../device/WireProtocol.h"

namespace zentor
{

void sendEnterUpgradeMode (MidiOutputPort& controllerOutput, ProductId product)
{
    controllerOutput.sendMessageNow (enterUpgradeModeMessage (product));
}

void sendResetFrame (MidiOutputPort& bootloaderOutput, Clock& clock)
{
    const auto frame = makeCommandFrame (kResetFrame, 0x00);
    sendFrame (bootloaderOutput, frame.data(), frame.size(), kResetPauseMs, clock);
}

} // namespace zentor
