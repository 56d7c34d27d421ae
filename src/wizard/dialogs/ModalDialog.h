#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentor
{

/** Shows `content` (not owned) in a modal dialog window with the native title bar, not resizable,
    with Escape as its close button, centred over `centreAround`; returns the modal result. */
int runModalDialog (const juce::String& title, juce::Component& content, juce::Component& centreAround);

} // namespace zentor
