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

juce::String catalogueEntryAddress (const juce::String& serverBaseUrl, const juce::ValueTree& entry)
{
    return serverBaseUrl + entry["fw"].toString();
}

std::vector<CatalogueEntry> readCatalogueEntries (const juce::ValueTree& catalogue, const juce::String& serverBaseUrl)
{
    std::vector<CatalogueEntry> entries;

    for (const auto& entry : catalogue)
        entries.push_back ({ entry["name"].toString(), entry["version"].toString(), catalogueEntryAddress (serverBaseUrl, entry) });

    return entries;
}

namespace
{

/** The numbers of a version made only of dotted decimal numbers; nothing otherwise. */
std::optional<std::vector<juce::int64>> dottedNumbers (const juce::String& version)
{
    if (version.isEmpty())
        return std::nullopt;

    std::vector<juce::int64> numbers;

    for (const auto& part : juce::StringArray::fromTokens (version, ".", ""))
    {
        if (part.isEmpty() || part.length() > 9 || ! part.containsOnly ("0123456789"))
            return std::nullopt;

        numbers.push_back (part.getLargeIntValue());
    }

    return numbers;
}

} // namespace

std::optional<int> compareDottedVersions (const juce::String& a, const juce::String& b)
{
    const auto left = dottedNumbers (a);
    const auto right = dottedNumbers (b);

    if (! left.has_value() || ! right.has_value())
        return std::nullopt;

    for (size_t i = 0; i < juce::jmax (left->size(), right->size()); ++i)
    {
        const auto x = i < left->size() ? (*left)[i] : 0;
        const auto y = i < right->size() ? (*right)[i] : 0;

        if (x != y)
            return x < y ? -1 : 1;
    }

    return 0;
}

const CatalogueEntry* highestVersion (const std::vector<CatalogueEntry>& entries)
{
    const CatalogueEntry* highest = nullptr;

    for (const auto& entry : entries)
    {
        if (! dottedNumbers (entry.version).has_value())
            continue;

        if (highest == nullptr || compareDottedVersions (entry.version, highest->version).value_or (0) > 0)
            highest = &entry;
    }

    return highest;
}

} // namespace zentor
