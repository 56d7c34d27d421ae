#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** Whether the elements of an XML text nest no deeper than `maxDepth`, found by a scan of the text
    before any parser sees it: the framework's XML parser and ValueTree::fromXml recurse once per
    level, so a document from the network must not decide how deep they go.

    The scan reads the text as the framework's parser does (comments, CDATA sections, processing
    instructions and quoted attribute values are skipped the same way), but accepts only plain
    markup, and one document type declaration before the root element as long as it has no
    internal subset. Whatever it cannot follow with certainty counts as too deep: an internal
    subset, any other "<!" markup, an entity reference other than the five predefined ones or a
    numeric character reference, a "<" inside a tag or an attribute value, an unquoted attribute,
    an unterminated comment, section or instruction, an end tag without a start tag, or text right
    after a processing instruction inside an element (on which the parser never ends). */
bool isNestingWithinLimit (const juce::String& xmlText, int maxDepth);

} // namespace zentor
