/*
 * Words a refused upgrade lock by way of its DeviceFailure.
 */
#include "UpgradeSafety.h"

namespace zentor
{

DeviceFailure lockRefusal (UpgradeLock::Attempt attempt) noexcept
{
    // Every value but unavailable becomes busy, even a successful attempt, so call this only after
    // a refusal.
    return attempt == UpgradeLock::Attempt::unavailable ? DeviceFailure::upgradeLockUnavailable : DeviceFailure::upgradeBusy;
}

juce::String lockRefusalText (UpgradeLock::Attempt attempt, const UpgradeLock& lock)
{
    const auto failure = lockRefusal (attempt);
    juce::String text (deviceFailureText (failure));

    // An empty description adds no bare brackets.
    if (failure == DeviceFailure::upgradeLockUnavailable && lock.describe().isNotEmpty())
        text << " (" << lock.describe() << ")";

    return text;
}

} // namespace zentor
