#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** How to connect the device safely: the window shows it at start-up, the command line before an
    upgrade. */
juce::String safetyWarningText();

/** What a hub of units upgraded at once needs, said after the warning (whose "no hub" it answers)
    when several units are upgraded together. */
juce::String hubRequirementsText();

} // namespace zentor
