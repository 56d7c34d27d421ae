#include "LeftoverReset.h"
#include "UnitMessages.h"

#include "../device/PortNames.h"

#include <vector>

namespace zentor
{

BootloaderReset resetBootloaderPorts (const UpgradeServices& services, const EachReset& each, const juce::String& socket)
{
    auto& ports = services.midi;
    auto& clock = services.clock;
    auto& lock = services.lock;

    BootloaderReset outcome;
    const auto heldBefore = lock.isHeld();
    outcome.lock = lock.tryAcquire();

    if (outcome.lock != UpgradeLock::Attempt::acquired)
        return outcome;

    // A unit restarts as soon as it has its reset frame, and its ports leave the system's list at
    // once (and a port that comes back may be given a number that went). So all matching outputs
    // are opened first, by their identifiers in one reading of the list, and only then reset one
    // after the other.
    std::vector<std::pair<MidiPortInfo, std::unique_ptr<MidiOutputPort>>> outputs;

    for (const auto& port : ports.getOutputs())
    {
        if (! isResettableOutputName (port.name) || (socket.isNotEmpty() && port.socket != socket))
            continue;

        auto output = ports.openOutput (port.identifier);
        (output != nullptr ? outcome.reset : outcome.notOpened).add (port.name);
        outputs.emplace_back (port, std::move (output));
    }

    for (auto& [port, output] : outputs)
    {
        const auto sent = output != nullptr;

        if (sent)
        {
            if (each.before != nullptr)
                each.before (port);

            sendResetFrame (*output, clock);
            clock.sleep (10);
            output.reset();
        }

        if (each.after != nullptr)
            each.after (port, sent);
    }

    if (! heldBefore)
        lock.release();

    return outcome;
}

} // namespace zentor
