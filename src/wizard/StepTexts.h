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
inline constexpr const char* kFinishUpgradeQuestion = "It looks like your device is already in firmware upgrade mode.\n"
                                                      "If an upgrade was interrupted, you can finish it now. Only do this for a "
                                                      "TarvexK7 (Kestrin Vale): it will get TarvexK7 firmware.\n"
                                                      "Otherwise turn the device off and on and try again.";

} // namespace zentor
