#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace zentor
{

/** An entry's "pid" read as a product number: its leading decimal digits, after white space and
    an optional minus sign; 0 when there are none. A number beyond the range of product numbers
    stays beyond it (it is not wrapped round onto a real one). */
juce::int64 readProductNumber (const juce::String& pid);

/** Removes, without an undo manager, every entry (child) of the catalogue whose "pid" is not
    `productNumber`; the others keep their order. */
void keepEntriesForProduct (juce::ValueTree& catalogue, int productNumber);

/** One image the firmware server offers. */
struct CatalogueEntry
{
    juce::String name;
    juce::String version;
    juce::String address;
};

/** Where an entry's image is: the server's base followed by the entry's "fw" as the server wrote
    it. Not parsed: parsing would re-encode its query and could drop a parameter. */
juce::String catalogueEntryAddress (const juce::String& serverBaseUrl, const juce::ValueTree& entry);

/** The catalogue's entries (its children), in its order. */
std::vector<CatalogueEntry> readCatalogueEntries (const juce::ValueTree& catalogue, const juce::String& serverBaseUrl);

/** Compares two versions as dotted numbers ("1.10" is above "1.9", "2" equals "2.0"): negative,
    0 or positive; nothing when either is not dotted numbers ("1.0-beta", "", "v2"). */
std::optional<int> compareDottedVersions (const juce::String& a, const juce::String& b);

/** The entry with the highest dotted-number version, whatever the catalogue's order (the first of
    equal ones); none when no version is dotted numbers. */
const CatalogueEntry* highestVersion (const std::vector<CatalogueEntry>& entries);

} // namespace zentor
