// libFuzzer target: the catalogue's nesting scan, against the XML parser it protects.
// Input: the bytes of a catalogue as the server could send them.

#include "XmlNestingScan.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

/** The scan's logic is the same at every limit; these are the ones mutations reach quickly. */
constexpr int kDeepestLimitTried = 12;

[[noreturn]] void fail (const char* broken, const juce::String& text)
{
    std::fprintf (stderr, "\n*** %s\n--- text ---\n%s\n------------\n", broken, text.toRawUTF8());
    std::abort();
}

/** How many levels of elements the parser certainly opened to read this one: an element with
    children, text or elements, was read with its own level of recursion; one without may have
    been an empty tag, which the scan rightly does not count. */
int openedDepth (const juce::XmlElement& element)
{
    if (element.getFirstChildElement() == nullptr)
        return 0;

    int deepestChild = 0;

    for (auto* child : element.getChildIterator())
        deepestChild = juce::jmax (deepestChild, openedDepth (*child));

    return deepestChild + 1;
}

void checkParsedDepth (const juce::String& text, int limit)
{
    if (auto xml = juce::XmlDocument (text).getDocumentElement())
    {
        if (openedDepth (*xml) > limit)
            fail ("the parser went deeper than the limit the scan accepted", text);

        return;
    }

    // A document the parser gives up on still had it recurse, but its tree is thrown away. End
    // tags only ever close, so enough of them appended let a merely unfinished document parse,
    // with the same levels opened on the way.
    const auto openings = text.length() - text.removeCharacters ("<").length();
    const auto closed = text + juce::String::repeatedString ("</x>", openings + 1);

    if (auto xml = juce::XmlDocument (closed).getDocumentElement())
        if (openedDepth (*xml) > limit)
            fail ("the parser went deeper than the limit the scan accepted (document closed by the fuzzer)", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Received and decoded as the catalogue reader does it. The stream matters: the decoder reads
    // one byte past a body that is a byte order mark alone, which the stream's spare room covers.
    juce::MemoryOutputStream body;
    body.write (data, size);
    const auto text = juce::String::createStringFromData (body.getData(), static_cast<int> (body.getDataSize()));

    int smallestAccepted = -1;

    for (int limit = 0; limit <= kDeepestLimitTried; ++limit)
    {
        const auto accepted = zentor::isNestingWithinLimit (text, limit);

        if (smallestAccepted >= 0 && ! accepted)
            fail ("a larger limit refused what a smaller one accepted", text);

        if (accepted && smallestAccepted < 0)
            smallestAccepted = limit;
    }

    if (smallestAccepted >= 0)
        checkParsedDepth (text, smallestAccepted);

    return 0;
}
