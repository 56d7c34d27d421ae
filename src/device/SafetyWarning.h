#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** How to connect the device safely: the window shows it at start-up, the command line before an
    upgrade. */
juce::String safetyWarningText();

} // namespace zentor
