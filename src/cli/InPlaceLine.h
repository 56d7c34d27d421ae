#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** One line of a terminal drawn over and over in place: each text starts at the line's beginning
    and covers all of the text drawn before it, however much shorter it is. It pads with spaces
    rather than clearing with an escape sequence, which not every Windows console understands. */
class InPlaceLine final
{
public:
    explicit InPlaceLine (juce::OutputStream& stream)
        : out (stream)
    {}

    /** Shows the text (one line, no line breaks) in place of what the line showed. */
    void draw (const juce::String& text);

    /** Ends the line, if one was drawn: what is written next starts on a line of its own. */
    void end();

    bool isOpen() const noexcept { return open; }

private:
    juce::OutputStream& out;
    int shownLength = 0;
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE (InPlaceLine)
};

} // namespace zentor
