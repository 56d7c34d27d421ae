/*
 * Rewrites text one character at a time, turning control characters into visible escapes and
 * passing the rest through.
 */
#include "SafeText.h"

namespace zentor
{

juce::String displaySafe (const juce::String& text)
{
    juce::String safe;
    safe.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto c : text)
    {
        // clang-format off
        switch (c)
        {
            case '\n': safe << "\\n"; continue;
            case '\r': safe << "\\r"; continue;
            case '\t': safe << "\\t"; continue;
            case 0x1b: safe << "\\e"; continue;
            // Doubled, so that a typed backslash and n cannot be mistaken for an escaped line
            // break.
            case '\\': safe << "\\\\"; continue;
            default:   break;
        }
        // clang-format on

        if (c < 0x20 || c == 0x7f)
            safe << "\\x" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2);
        else if (c >= 0x80 && c < 0xa0)
            safe << "\\u" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4);
        else
            safe << juce::String::charToString (c);
    }

    return safe;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + displaySafe (text) + "\"";
}

} // namespace zentor
