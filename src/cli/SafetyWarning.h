#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** The warning the window shows at start-up, word for word, printed before an upgrade. */
juce::String safetyWarningText();

} // namespace zentor
