#include "LeftoverReset.h"
#include "UnitMessages.h"

#include "../device/PortNames.h"

#include <vector>

namespace zentor
{

BootloaderReset resetBootloaderPorts (const UpgradeServices& services, const EachReset& each)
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
    // once, which moves every output after them. So all matching outputs are opened first, by
    // their positions in one reading of the list, and only then reset one after the other.
    const auto names = ports.getOutputNames();
    std::vector<std::pair<juce::String, std::unique_ptr<MidiOutputPort>>> outputs;

    for (int i = 0; i < names.size(); ++i)
    {
        if (! isResettableOutputName (names[i]))
            continue;

        auto output = ports.openOutput (i);
        (output != nullptr ? outcome.reset : outcome.notOpened).add (names[i]);
        outputs.emplace_back (names[i], std::move (output));
    }

    for (auto& [name, output] : outputs)
    {
        const auto sent = output != nullptr;

        if (sent)
        {
            if (each.before != nullptr)
                each.before (name);

            sendResetFrame (*output, clock);
            clock.sleep (10);
            output.reset();
        }

        if (each.after != nullptr)
            each.after (name, sent);
    }

    if (! heldBefore)
        lock.release();

    return outcome;
}

} // namespace zentor
