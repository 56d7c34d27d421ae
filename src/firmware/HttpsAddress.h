#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** Whether an address uses the https scheme (letter case ignored). The firmware server is reached
    over https only, redirects included. */
bool isHttpsAddress (const juce::String& address);

/** The absolute address that a redirect's Location value points to, resolved against the address
    that answered with it (RFC 3986 reference resolution: absolute, network-path, absolute-path,
    relative-path and query-only references, dot segments removed). The fragment is dropped: it
    is never sent. */
juce::String resolveRedirectLocation (const juce::String& requestAddress, const juce::String& location);

} // namespace zentor
