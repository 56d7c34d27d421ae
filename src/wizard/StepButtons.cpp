/*
 * Turns the current step, the hold and the recovery flag into one enabled flag per step button,
 * keeping no state of its own.
 */
#include "StepButtons.h"

namespace zentor
{

std::array<bool, kStepCount> enabledStepButtons (int currentStep, StepHold hold, bool recovering) noexcept
{
    // Exclusive upper bound of the enabled steps: -1 gives 1 (Connect alone), 2 gives 4 (steps 0
    // to 3), 5 gives 0.
    const auto next = currentStep < 0 ? 1 : (currentStep < kStepCount ? currentStep + 2 : 0);
    // clang-format off
    const auto heldFromStart = hold == StepHold::bootloaderOpen ? 1
                             : (hold == StepHold::activating || hold == StepHold::loadingImage) ? 2
                             : 0;
    // clang-format on

    std::array<bool, kStepCount> enabled {};

    for (int i = 0; i < kStepCount; ++i)
        enabled[(size_t) i] = i < next && i >= heldFromStart;

    if (recovering)
        enabled[1] = false;

    return enabled;
}

} // namespace zentor
