#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

inline constexpr int kStepCount = 5;

/** The caption of a step's button; "Invalid Step" outside 0-4. */
juce::String stepButtonText (int step, bool useOnlineFirmware);

/** The instruction shown beside a step; empty outside 0-4. */
juce::String stepInstructionText (int step, bool useOnlineFirmware);

/** What Connect asks when the chosen port is a boot-loader's (buttons "Finish Upgrade", "Cancel"). */
juce::String finishUpgradeQuestion();

} // namespace zentor
