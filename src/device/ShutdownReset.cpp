#include "ShutdownReset.h"

#include "PortNames.h"
#include "WireProtocol.h"

#include <vector>

namespace zentor
{

void resetBootloaderPorts (MidiPorts& ports, Clock& clock)
{
    // A unit restarts as soon as it has its reset frame, and its ports leave the system's list at
    // once, which moves every output after them. So all matching outputs are opened first, by
    // their positions in one reading of the list, and only then reset one after the other.
    const auto names = ports.getOutputNames();
    std::vector<std::unique_ptr<MidiOutputPort>> outputs;

    for (int i = 0; i < names.size(); ++i)
        if (names[i].trim().isNotEmpty() && containsUpgradePortName (names[i]))
            if (auto output = ports.openOutput (i))
                outputs.push_back (std::move (output));

    const auto frame = makeCommandFrame (kResetFrame, 0x00);

    for (auto& output : outputs)
    {
        sendFrame (*output, frame.data(), frame.size(), kResetPauseMs, clock);
        clock.sleep (10);
        output.reset();
    }
}

} // namespace zentor
