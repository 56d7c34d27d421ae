#include "XmlNestingScan.h"

namespace zentor
{
namespace
{

using Cursor = juce::String::CharPointerType;

/** The characters the framework's parser takes into tag and attribute names. */
bool isNameCharacter (juce::juce_wchar c) noexcept
{
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';

    return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
}

bool startsWith (Cursor p, const char* text) noexcept
{
    for (; *text != 0; ++text, ++p)
        if (*p != static_cast<juce::juce_wchar> (*text))
            return false;

    return true;
}

/** Moves past the next occurrence of `terminator`; false when there is none. */
bool skipPast (Cursor& p, const char* terminator)
{
    const auto index = p.indexOf (juce::CharPointer_ASCII (terminator));

    if (index < 0)
        return false;

    p += index + static_cast<int> (std::strlen (terminator));
    return true;
}

void skipName (Cursor& p) noexcept
{
    while (isNameCharacter (*p))
        ++p;
}

int skipDigits (Cursor& p, bool hexadecimal) noexcept
{
    int count = 0;

    while (hexadecimal ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : (*p >= '0' && *p <= '9'))
    {
        ++p;
        ++count;
    }

    return count;
}

/** Moves past a reference at p (which points at '&'): one of the five predefined entities, whose
    names the parser compares without regard to case, or a character reference within the parser's
    digit limits. Anything else the parser would resolve through a document type declaration, or
    take up to the next ';' as a name, and is refused. */
bool skipReference (Cursor& p)
{
    ++p;

    for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), static_cast<int> (std::strlen (name))) == 0)
        {
            p += static_cast<int> (std::strlen (name));
            return true;
        }
    }

    if (*p != '#')
        return false;

    ++p;
    const auto hexadecimal = *p == 'x' || *p == 'X';

    if (hexadecimal)
        ++p;

    const auto digits = skipDigits (p, hexadecimal);

    if (digits < 1 || digits > (hexadecimal ? 8 : 12) || *p != ';')
        return false;

    ++p;
    return true;
}

bool skipQuotedValue (Cursor& p)
{
    const auto quote = p.getAndAdvance();

    for (;;)
    {
        const auto c = *p;

        if (c == quote)
        {
            ++p;
            return true;
        }

        if (c == 0 || c == '<')
            return false;

        if (c == '&')
        {
            if (! skipReference (p))
                return false;
        }
        else
        {
            ++p;
        }
    }
}

void skipWhitespace (Cursor& p) noexcept
{
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
}

enum class Tag
{
    opening,
    selfClosing,
    unreadable
};

/** Reads a start tag at p (which points at '<'): a name straight after the '<', then attributes
    of the form name = "value" or name = 'value', then '>' or "/>". */
Tag readStartTag (Cursor& p)
{
    ++p;

    if (! isNameCharacter (*p))
        return Tag::unreadable;

    skipName (p);

    for (;;)
    {
        skipWhitespace (p);
        const auto c = *p;

        if (c == '/' && p[1] == '>')
        {
            p += 2;
            return Tag::selfClosing;
        }

        if (c == '>')
        {
            ++p;
            return Tag::opening;
        }

        if (! isNameCharacter (c))
            return Tag::unreadable;

        skipName (p);
        skipWhitespace (p);

        if (*p != '=')
            return Tag::unreadable;

        ++p;
        skipWhitespace (p);

        if ((*p != '"' && *p != '\'') || ! skipQuotedValue (p))
            return Tag::unreadable;
    }
}

/** Moves past a document type declaration at p (which points at "<!DOCTYPE") that has no
    internal subset: the parser reads it up to the first '>' when no '<' comes before, and only an
    internal subset ('[') can declare entities or markup. False for anything else. */
bool skipPlainDoctype (Cursor& p)
{
    p += 9;

    for (;;)
    {
        const auto c = p.getAndAdvance();

        if (c == '>')
            return true;

        if (c == 0 || c == '<' || c == '[')
            return false;
    }
}

} // namespace

bool isNestingWithinLimit (const juce::String& xmlText, int maxDepth)
{
    auto p = xmlText.getCharPointer();
    bool afterInstruction = false;
    int depth = 0;
    bool doctypeAllowed = true; // once, before the root element

    for (;;)
    {
        const auto c = *p;

        if (c == 0)
            return true;

        // The parser goes back to a processing instruction to read the text that follows it (after
        // white space, comments or other instructions), skips it again, and never returns.
        if (afterInstruction && c != '<' && ! juce::CharacterFunctions::isWhitespace (c))
            return false;

        if (c == '&')
        {
            if (! skipReference (p))
                return false;

            continue;
        }

        if (c != '<')
        {
            ++p;
            continue;
        }

        if (! startsWith (p, "<!--"))
            afterInstruction = startsWith (p, "<?");

        if (startsWith (p, "<!--"))
        {
            p += 4;

            if (! skipPast (p, "-->"))
                return false;
        }
        else if (startsWith (p, "<![CDATA["))
        {
            p += 9;

            if (! skipPast (p, "]]>"))
                return false;
        }
        else if (startsWith (p, "<?"))
        {
            p += 2;

            if (! skipPast (p, "?>"))
                return false;
        }
        else if (startsWith (p, "<!DOCTYPE") && doctypeAllowed)
        {
            if (! skipPlainDoctype (p))
                return false;

            doctypeAllowed = false;
        }
        else if (p[1] == '!')
        {
            return false;
        }
        else if (p[1] == '/')
        {
            // The parser ends an element at the next '>', whatever stands between.
            if (! skipPast (p, ">") || --depth < 0)
                return false;
        }
        else
        {
            const auto tag = readStartTag (p);
            doctypeAllowed = false;

            if (tag == Tag::unreadable || (tag == Tag::opening && ++depth > maxDepth))
                return false;
        }
    }
}

} // namespace zentor
