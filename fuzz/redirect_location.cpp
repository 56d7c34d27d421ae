// libFuzzer target: the resolution of a redirect's Location value.
// Input: the address that answered, a line feed, then the Location value (a header value holds no
// line feed, and neither does an address the upgrader requests).

#include "HttpsAddress.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

[[noreturn]] void fail (const char* broken, const juce::String& request, const juce::String& location,
                        const juce::String& resolved)
{
    std::fprintf (stderr, "\n*** %s\nrequest:  [%s]\nlocation: [%s]\nresolved: [%s]\n", broken,
                  request.toRawUTF8(), location.toRawUTF8(), resolved.toRawUTF8());
    std::abort();
}

/** The host part of an https address, read independently of the resolver: what follows "https://"
    up to the path, the query or the fragment. */
juce::String httpsAuthority (const juce::String& address)
{
    const auto rest = address.substring (8);
    const auto end = rest.indexOfAnyOf ("/?#");
    return end < 0 ? rest : rest.substring (0, end);
}

/** Whether a reference has a scheme of its own (RFC 3986: a letter, then letters, digits, '+', '-'
    or '.', then ':'). */
bool hasScheme (const juce::String& reference)
{
    const auto colon = reference.indexOfChar (':');

    return colon > 0
        && juce::CharacterFunctions::isLetter (reference[0]) && reference[0] < 128
        && reference.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
}

/** A reference that names no scheme and no host: an absolute path, a relative path, a query or a
    fragment. Conservative: a ':' before the first '/', '?' or '#' could start a scheme, so such a
    reference is left out. */
bool isSameHostReference (const juce::String& reference)
{
    if (reference.startsWith ("//"))
        return false;

    const auto colon = reference.indexOfChar (':');

    if (colon < 0)
        return true;

    const auto firstDelimiter = reference.indexOfAnyOf ("/?#");
    return firstDelimiter >= 0 && firstDelimiter < colon;
}

bool containsWhitespace (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::isWhitespace (*p))
            return true;

    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Built as the network layer builds a response header's text: byte by byte, each byte the
    // character of that number, up to the first NUL. (Read as UTF-8 instead, an overlong sequence
    // that JUCE's check lets through is measured as fewer bytes than it is copied as, and the
    // harness's own substring overruns its buffer: that is not what the resolver is ever given.)
    const juce::String input (reinterpret_cast<const char*> (data), size);
    const auto request = input.upToFirstOccurrenceOf ("\n", false, false);
    const auto location = input.fromFirstOccurrenceOf ("\n", false, false);
    const auto reference = location.trim();

    const auto resolved = zentor::resolveRedirectLocation (request, location);

    if (resolved.containsChar ('#'))
        fail ("a fragment was kept; it is never sent", request, location, resolved);

    if (zentor::isHttpsAddress (request) && isSameHostReference (reference))
    {
        if (! zentor::isHttpsAddress (resolved))
            fail ("a same-host reference left https", request, location, resolved);

        if (httpsAuthority (resolved) != httpsAuthority (request))
            fail ("a same-host reference changed the host", request, location, resolved);
    }

    if (zentor::isHttpsAddress (reference) && httpsAuthority (resolved) != httpsAuthority (reference))
        fail ("an absolute https reference resolved to another host than it names", request, location, resolved);

    // An address the resolver made is final: resolving it again keeps it. That holds for what the
    // upgrader requests: its configured address or an earlier result, absolute and final
    // themselves (a query or an empty reference keeps the request's path as it is, dot segments
    // and all; against a base without scheme a path's "s:" could come out as one). And not for
    // text with white space inside, which no address holds (it is percent-encoded): the resolver
    // trims a Location's padding, which could take white space that a fragment covered.
    const auto requestIsFinal = hasScheme (request) && zentor::resolveRedirectLocation (request, request) == request;

    if (hasScheme (resolved) && requestIsFinal && ! containsWhitespace (request) && ! containsWhitespace (reference))
    {
        const auto again = zentor::resolveRedirectLocation (request, resolved);

        if (again != resolved)
            fail (("resolving the result again changed it to [" + again + "]").toRawUTF8(), request, location, resolved);
    }

    return 0;
}
