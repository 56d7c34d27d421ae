#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** A value as one line of JSON (RFC 8259): objects with their fields in the order they were set,
    every string escaped as the standard asks (control characters as \\u00XX, where JUCE's own
    writer puts a \\a that strict parsers refuse), non-ASCII characters as UTF-8. */
juce::String toJson (const juce::var& value);

} // namespace zentor
