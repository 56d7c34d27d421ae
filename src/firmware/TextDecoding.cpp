#include "TextDecoding.h"

#include <vector>

namespace zentor
{
namespace
{

constexpr juce::juce_wchar kReplacement = 0xfffd;

/** The code point of the UTF-8 sequence at `bytes`, and its length; a length of 0 for a sequence
    that is not valid (a stray continuation byte, a cut-off sequence, an overlong form, a
    surrogate, a value beyond U+10FFFF). */
std::pair<juce::juce_wchar, size_t> decodeOne (const juce::uint8* bytes, size_t available)
{
    const auto lead = bytes[0];

    if (lead < 0x80)
        return { lead, 1 };

    size_t length = 0;
    juce::uint32 value = 0;
    juce::uint32 smallest = 0;

    // clang-format off
    if      ((lead & 0xe0) == 0xc0) { length = 2; value = lead & 0x1fu; smallest = 0x80; }
    else if ((lead & 0xf0) == 0xe0) { length = 3; value = lead & 0x0fu; smallest = 0x800; }
    else if ((lead & 0xf8) == 0xf0) { length = 4; value = lead & 0x07u; smallest = 0x10000; }
    else                            { return { kReplacement, 0 }; }
    // clang-format on

    if (available < length)
        return { kReplacement, 0 };

    for (size_t i = 1; i < length; ++i)
    {
        if ((bytes[i] & 0xc0) != 0x80)
            return { kReplacement, 0 };

        value = (value << 6) | (bytes[i] & 0x3fu);
    }

    if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return { kReplacement, 0 };

    return { static_cast<juce::juce_wchar> (value), length };
}

} // namespace

juce::String decodeText (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return juce::String::createStringFromData (data, static_cast<int> (size));

    size_t i = (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) ? 3 : 0;
    std::vector<juce::juce_wchar> characters;
    characters.reserve (size + 1);

    while (i < size)
    {
        const auto [character, length] = decodeOne (bytes + i, size - i);
        characters.push_back (character == 0 ? kReplacement : character); // a NUL would end the text
        i += juce::jmax (size_t { 1 }, length);
    }

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

} // namespace zentor
