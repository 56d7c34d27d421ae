#include "UpgradeSafety.h"

#include "PortNames.h"
#include "WireProtocol.h"

#include <algorithm>
#include <vector>

namespace zentor
{

BootloaderReset resetBootloaderPorts (MidiPorts& ports, Clock& clock, UpgradeLock& lock)
{
    BootloaderReset outcome;
    const auto heldBefore = lock.isHeld();
    outcome.lock = lock.tryAcquire();

    if (outcome.lock != UpgradeLock::Attempt::acquired)
        return outcome;

    // A unit restarts as soon as it has its reset frame, and its ports leave the system's list at
    // once, which moves every output after them. So all matching outputs are opened first, by
    // their positions in one reading of the list, and only then reset one after the other.
    const auto names = ports.getOutputNames();
    std::vector<std::unique_ptr<MidiOutputPort>> outputs;

    for (int i = 0; i < names.size(); ++i)
    {
        if (! isResettableOutputName (names[i]))
            continue;

        if (auto output = ports.openOutput (i))
        {
            outputs.push_back (std::move (output));
            outcome.reset.add (names[i]);
        }
        else
        {
            outcome.notOpened.add (names[i]);
        }
    }

    const auto frame = makeCommandFrame (kResetFrame, 0x00);

    for (auto& output : outputs)
    {
        sendFrame (*output, frame.data(), frame.size(), kResetPauseMs, clock);
        clock.sleep (10);
        output.reset();
    }

    if (! heldBefore)
        lock.release();

    return outcome;
}

DeviceFailure lockRefusal (UpgradeLock::Attempt attempt) noexcept
{
    return attempt == UpgradeLock::Attempt::unavailable ? DeviceFailure::upgradeLockUnavailable : DeviceFailure::upgradeBusy;
}

juce::String lockRefusalText (UpgradeLock::Attempt attempt, const UpgradeLock& lock)
{
    const auto failure = lockRefusal (attempt);
    juce::String text (deviceFailureText (failure));

    if (failure == DeviceFailure::upgradeLockUnavailable && lock.describe().isNotEmpty())
        text << " (" << lock.describe() << ")";

    return text;
}

} // namespace zentor
