#pragma once

#include "StepTexts.h"

#include <array>

namespace zentor
{

/** Steps that must not be started again while a later one is under way. */
enum class StepHold
{
    none,
    /** The device dialog of Activate is open: no Connect, no Erase. */
    activating,
    /** The boot-loader's ports are open: no Connect, which would look for a controller in
        normal mode; Erase stays, to restart a unit that did not come up. */
    bootloaderOpen,
    /** From the Load File / Select Version step on: no Connect, no Erase, which would send a
        unit in its boot-loader the enter-upgrade-mode message. */
    loadingImage
};

/** The one rule for which step buttons are enabled: with no current step only Connect; after step
    n every step up to n + 2; beyond the last step none; then the hold takes its buttons away.
    While an interrupted upgrade is finished (`recovering`) the unit is already in its boot-loader:
    Erase, which would send it the enter-upgrade-mode message, is never enabled. */
std::array<bool, kStepCount> enabledStepButtons (int currentStep, StepHold hold, bool recovering = false) noexcept;

} // namespace zentor
