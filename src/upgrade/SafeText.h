#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** Text from outside (the catalogue, port names, file names) as it may reach a terminal, a log or a
    JSON message: control characters (C0, DEL, C1) are shown as escapes (\n, \t, \e, \x07,
    \u009b...), so that no text can move the cursor, change the terminal's title or colours, or forge
    a line of its own. Everything else is shown as it is, backslashes included (a Windows path reads
    as the path), and bytes that were not UTF-8 (see textFromBytes) as \xNN of those bytes. */
juce::String displaySafe (const juce::String& text);

/** The same text in double quotes: "name". */
juce::String quoted (const juce::String& text);

/** Text made from bytes that should be UTF-8 (a command line's argument on Linux): valid sequences
    as they are, each byte of an invalid one kept as a character of its own, which displaySafe
    shows as \xNN of that byte. */
juce::String textFromBytes (const char* bytes);

} // namespace zentor
