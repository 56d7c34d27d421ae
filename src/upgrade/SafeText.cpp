/*
 * Makes text from outside fit to show, and carries bytes that are not UTF-8 through juce::String
 * without losing them. textFromBytes stores such a byte as a character above kRawByteBase, and
 * displaySafe recognises that range and prints the byte's value again. The two must therefore
 * agree on the base and the range.
 */
#include "SafeText.h"

namespace zentor
{
namespace
{

/** Where a byte that was not UTF-8 is kept: a private-use character of plane 16 per byte value. */
constexpr juce::juce_wchar kRawByteBase = 0x10ff00;

// The range starts at 0x80 because a lower byte is a valid sequence by itself and is never stored
// this way.
bool isRawByte (juce::juce_wchar c) noexcept
{
    return c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xff;
}

/** The length of the UTF-8 sequence at `bytes` (1 to 4), or 0 when none starts there. */
int validSequenceLength (const unsigned char* bytes) noexcept
{
    const auto first = bytes[0];

    if (first < 0x80)
        return 1;

    int length = 0;
    // The smallest value that needs this length: 0xc0 0x80 decodes to 0, below 0x80, and is
    // refused.
    juce::juce_wchar lowest = 0;

    if ((first & 0xe0) == 0xc0)
    {
        length = 2;
        lowest = 0x80;
    }
    else if ((first & 0xf0) == 0xe0)
    {
        length = 3;
        lowest = 0x800;
    }
    else if ((first & 0xf8) == 0xf0)
    {
        length = 4;
        lowest = 0x10000;
    }
    else
    {
        return 0;
    }

    // The mask strips the length bits: 0x1f for two bytes, 0x0f for three, 0x07 for four. So 0xc3
    // 0xa9 gives 3, then (3 << 6) | 0x29 = 0xe9.
    auto value = static_cast<juce::juce_wchar> (first & (0x7f >> length));

    for (int i = 1; i < length; ++i)
    {
        // The terminating zero fails this test too, so a sequence cut off at the end of the text
        // is not read past it.
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;

        value = (value << 6) | (bytes[i] & 0x3f);
    }

    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;

    return length;
}

} // namespace

juce::String displaySafe (const juce::String& text)
{
    juce::String safe;
    safe.preallocateBytes (text.getNumBytesAsUTF8());

    // In the switch, continue moves on to the next character; break would go on to the tests below
    // and append the character a second time.
    for (auto c : text)
    {
        // clang-format off
        switch (c)
        {
            case '\n': safe << "\\n"; continue;
            case '\r': safe << "\\r"; continue;
            case '\t': safe << "\\t"; continue;
            case 0x1b: safe << "\\e"; continue;
            default:   break;
        }
        // clang-format on

        if (c < 0x20 || c == 0x7f)
            safe << "\\x" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 2);
        else if (c >= 0x80 && c < 0xa0)
            safe << "\\u" << juce::String::toHexString (static_cast<int> (c)).paddedLeft ('0', 4);
        else if (isRawByte (c))
            safe << "\\x" << juce::String::toHexString (static_cast<int> (c - kRawByteBase)).paddedLeft ('0', 2);
        else
            safe << juce::String::charToString (c);
    }

    return safe;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + displaySafe (text) + "\"";
}

juce::String textFromBytes (const char* bytes)
{
    juce::String text;
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);

    while (*p != 0)
    {
        if (const auto length = validSequenceLength (p); length > 0)
        {
            text += juce::String::fromUTF8 (reinterpret_cast<const char*> (p), length);
            p += length;
        }
        else
        {
            // Byte 0xff becomes 0x10ffff, which displaySafe shows as \xff. Only one byte is
            // consumed, so a valid character right after it is still read.
            text += juce::String::charToString (kRawByteBase + *p);
            ++p;
        }
    }

    return text;
}

} // namespace zentor
