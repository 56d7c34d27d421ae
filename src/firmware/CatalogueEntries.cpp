#include "CatalogueEntries.h"

namespace zentor
{

juce::int64 readProductNumber (const juce::String& pid)
{
    // Far outside any int, and small enough not to overflow while digits are added.
    constexpr juce::int64 kBeyondRange = juce::int64 (1) << 40;

    auto p = pid.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (negative)
        ++p;

    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin (kBeyondRange, value * 10 + static_cast<juce::int64> (*p - '0'));

    return negative ? -value : value;
}

void keepEntriesForProduct (juce::ValueTree& catalogue, int productNumber)
{
    // Taking every entry out and putting the kept ones back costs one pass; removing entries one
    // by one from the middle would cost a pass each for a large catalogue.
    juce::Array<juce::ValueTree> kept;

    for (const auto& entry : catalogue)
        if (readProductNumber (entry["pid"].toString()) == productNumber)
            kept.add (entry);

    catalogue.removeAllChildren (nullptr);

    for (const auto& entry : kept)
        catalogue.appendChild (entry, nullptr);
}

} // namespace zentor
