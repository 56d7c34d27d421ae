#pragma once

#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"
#include "../platform/UpgradeLock.h"
#include "DeviceTexts.h"

namespace zentor
{

/** After the enter-upgrade-mode message the unit restarts; its boot-loader is not spoken to sooner. */
inline constexpr int kRestartPauseMs = 1200;

/** A boot-loader whose port has just appeared is given this long before the first frame. */
inline constexpr int kBootloaderSettlePauseMs = 500;

/** How long a unit sent the enter-upgrade-mode message may take to show its boot-loader's port. */
inline constexpr int kBootloaderArrivalMs = 15000;

/** The failure a lock attempt that did not succeed stands for (busy or unavailable). */
DeviceFailure lockRefusal (UpgradeLock::Attempt attempt) noexcept;

/** What both front ends say of a lock attempt that did not succeed: the failure's text, and for a
    lock that could not be opened, which one it is. */
juce::String lockRefusalText (UpgradeLock::Attempt attempt, const UpgradeLock& lock);

} // namespace zentor
