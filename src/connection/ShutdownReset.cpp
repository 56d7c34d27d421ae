/*
 * Sends a reset frame, one port after another, to the MIDI outputs whose names mark them as
 * upgrade ports, passing over those that do not open.
 */
#include "ShutdownReset.h"

#include "../transfer/WireProtocol.h"
#include "PortNames.h"

namespace zentor
{

void resetBootloaderPorts (MidiPorts& ports, Clock& clock)
{
    const auto names = ports.getOutputNames();
    // Positions, not names, so two ports with the same name are each opened.
    juce::Array<int> positions;

    for (int i = 0; i < names.size(); ++i)
        if (names[i].trim().isNotEmpty() && containsUpgradePortName (names[i]))
            positions.add (i);

    const auto frame = makeCommandFrame (kResetFrame, 0x00);

    for (auto position : positions)
    {
        if (auto output = ports.openOutput (position))
        {
            sendFrame (*output, frame.data(), frame.size(), kResetPauseMs, clock);
            clock.sleep (10);
        }
    }
}

} // namespace zentor
