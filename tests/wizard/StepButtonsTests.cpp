/*
 * Runs one table of step and hold pairs through enabledStepButtons and compares the whole
 * five-button array at once, so a button wrongly left on fails just as one wrongly off does.
 */
#include "wizard/StepButtons.h"

#include <gtest/gtest.h>

using namespace zentor;

TEST (StepButtons, OneRuleForEveryStepAndHold)
{
    using Buttons = std::array<bool, kStepCount>;
    // Columns follow step order, 0 to 4. With no hold, buttons 0 to step + 1 are on: step 1 gives
    // three, and step 4 is capped at five. Steps 5 and -7 turn everything off.
    constexpr bool X = true, o = false;

    // clang-format off
    const struct { int step; StepHold hold; Buttons enabled; const char* when; } cases[] {
        { -1, StepHold::none,           { X, o, o, o, o }, "at the start" },
        { 0,  StepHold::none,           { X, X, o, o, o }, "connected" },
        { 1,  StepHold::none,           { X, X, X, o, o }, "erased, or Activate did not get the boot-loader" },
        { 1,  StepHold::activating,     { o, o, X, o, o }, "Activate's dialog is open" },
        { 2,  StepHold::bootloaderOpen, { o, X, X, X, o }, "the boot-loader's ports are open" },
        { 2,  StepHold::loadingImage,   { o, o, X, X, o }, "choosing an image" },
        { 3,  StepHold::loadingImage,   { o, o, X, X, X }, "an image is loaded" },
        { 4,  StepHold::none,           { X, X, X, X, X }, "upgraded" },
        { 5,  StepHold::none,           { o, o, o, o, o }, "beyond the last step" },
        { -7, StepHold::loadingImage,   { o, o, o, o, o }, "no step, held" },
    };
    // clang-format on

    for (const auto& c : cases)
        EXPECT_EQ (enabledStepButtons (c.step, c.hold), c.enabled) << c.when;
}
