/*
 * Redraws a terminal line by returning to its start and padding with spaces; end() starts afresh
 * below it.
 */
#include "InPlaceLine.h"

namespace zentor
{

void InPlaceLine::draw (const juce::String& text)
{
    out << "\r" << text.paddedRight (' ', shownLength);
    out.flush();
    shownLength = text.length();
    open = true;
}

void InPlaceLine::end()
{
    if (! open)
        return;

    out << "\n";
    out.flush();
    shownLength = 0;
    open = false;
}

} // namespace zentor
