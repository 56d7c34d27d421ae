#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** Text from outside (the catalogue, port names, file names) as it may reach a terminal: control
    characters (C0, DEL, C1) are shown as escapes (\n, \t, \e, \x07, \u009b...), so that no text
    can move the cursor, change the terminal's title or colours, or forge a line of its own. */
juce::String displaySafe (const juce::String& text);

/** The same text in double quotes: "name". */
juce::String quoted (const juce::String& text);

} // namespace zentor
