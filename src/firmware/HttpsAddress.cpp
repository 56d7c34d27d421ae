/*
 * Resolves a redirect target by plain string work, without any network access. Both addresses are
 * cut into parts, the target is assembled from the reference's parts with the gaps filled from the
 * base, and the parts are joined again. The helpers keep no state, and malformed input is not
 * reported: it simply ends up in one part or another.
 */
#include "HttpsAddress.h"

namespace zentor
{
namespace
{

struct AddressParts
{
    juce::String scheme; // without the colon; empty when the reference has none
    // Kept apart from the text because an authority can be present yet empty, and join() must then
    // still write the "//".
    bool hasAuthority = false;
    juce::String authority;
    juce::String path;
    juce::String query; // with its "?"; empty when there is none
};

bool isAsciiLetter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeCharacter (juce::juce_wchar c) noexcept
{
    return isAsciiLetter (c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

/** The length of the scheme at the start of `reference`, or 0 when it has none. */
int schemeLength (const juce::String& reference)
{
    if (! isAsciiLetter (reference[0]))
        return 0;

    for (int i = 1; i < reference.length(); ++i)
    {
        const auto c = reference[i];

        if (c == ':')
            return i;

        if (! isSchemeCharacter (c))
            return 0;
    }

    // No colon was met, so a bare name such as "image" is a path, not a scheme.
    return 0;
}

AddressParts split (const juce::String& address)
{
    AddressParts parts;
    auto rest = address.upToFirstOccurrenceOf ("#", false, false);

    if (const auto length = schemeLength (rest); length > 0)
    {
        parts.scheme = rest.substring (0, length);
        rest = rest.substring (length + 1);
    }

    if (rest.startsWith ("//"))
    {
        rest = rest.substring (2);
        // A query may follow the host directly, as in "//host?v=1", so "?" ends the authority too
        // and the path stays empty.
        const auto end = rest.indexOfAnyOf ("/?");
        parts.hasAuthority = true;
        parts.authority = end < 0 ? rest : rest.substring (0, end);
        rest = end < 0 ? juce::String() : rest.substring (end);
    }

    const auto queryStart = rest.indexOfChar ('?');
    parts.path = queryStart < 0 ? rest : rest.substring (0, queryStart);
    parts.query = queryStart < 0 ? juce::String() : rest.substring (queryStart);
    return parts;
}

void removeLastSegment (juce::String& output)
{
    // Without a slash the index is -1, which jmax turns into an empty output, so surplus ".."
    // segments cannot climb above the root.
    output = output.substring (0, juce::jmax (0, output.lastIndexOfChar ('/')));
}

// Moves the path segment by segment from `input` to `output`, dropping the last one written at
// each "..": "/a/b/../c" builds "/a/b", falls back to "/a" and ends as "/a/c". Every branch
// shortens the input or leaves "/" for the last branch to consume, so the loop ends.
juce::String removeDotSegments (juce::String input)
{
    juce::String output;

    while (input.isNotEmpty())
    {
        if (input.startsWith ("../"))
        {
            input = input.substring (3);
        }
        else if (input.startsWith ("./"))
        {
            input = input.substring (2);
        }
        else if (input.startsWith ("/./"))
        {
            input = input.substring (2);
        }
        else if (input == "/.")
        {
            input = "/";
        }
        else if (input.startsWith ("/../"))
        {
            input = input.substring (3);
            removeLastSegment (output);
        }
        else if (input == "/..")
        {
            input = "/";
            removeLastSegment (output);
        }
        else if (input == "." || input == "..")
        {
            input.clear();
        }
        else
        {
            // The search starts at 1 so that a leading slash travels with its segment.
            const auto end = input.indexOfChar (1, '/');
            output << (end < 0 ? input : input.substring (0, end));
            input = end < 0 ? juce::String() : input.substring (end);
        }
    }

    return output;
}

juce::String mergePaths (const AddressParts& base, const juce::String& relativePath)
{
    if (base.hasAuthority && base.path.isEmpty())
        return "/" + relativePath;

    // Replaces what follows the base's last slash: "/fw/list" and "img.bin" give "/fw/img.bin".
    return base.path.substring (0, base.path.lastIndexOfChar ('/') + 1) + relativePath;
}

juce::String join (const AddressParts& parts)
{
    juce::String address;

    if (parts.scheme.isNotEmpty())
        address << parts.scheme << ":";

    if (parts.hasAuthority)
        address << "//" << parts.authority;

    return address + parts.path + parts.query;
}

} // namespace

bool isHttpsAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("https://");
}

juce::String resolveRedirectLocation (const juce::String& requestAddress, const juce::String& location)
{
    const auto base = split (requestAddress);
    const auto reference = split (location.trim());
    AddressParts target;

    if (reference.scheme.isNotEmpty())
    {
        target = reference;
        target.path = removeDotSegments (reference.path);
        return join (target);
    }

    target.scheme = base.scheme;

    if (reference.hasAuthority)
    {
        target.hasAuthority = true;
        target.authority = reference.authority;
        target.path = removeDotSegments (reference.path);
        target.query = reference.query;
        return join (target);
    }

    target.hasAuthority = base.hasAuthority;
    target.authority = base.authority;

    if (reference.path.isEmpty())
    {
        target.path = base.path;
        // "?v=2" keeps the base path and replaces its query; a wholly empty reference keeps both.
        target.query = reference.query.isNotEmpty() ? reference.query : base.query;
    }
    else
    {
        target.path = removeDotSegments (reference.path.startsWithChar ('/') ? reference.path
                                                                             : mergePaths (base, reference.path));
        target.query = reference.query;
    }

    return join (target);
}

} // namespace zentor
