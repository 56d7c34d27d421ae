#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** Bytes from the network as text: UTF-16 when they begin with its byte-order mark, otherwise
    UTF-8 (its mark dropped), every sequence that is not valid UTF-8 replaced by U+FFFD, so that
    no malformed byte reaches a parser, a terminal or a JSON document as something else. */
juce::String decodeText (const void* data, size_t size);

} // namespace zentor
