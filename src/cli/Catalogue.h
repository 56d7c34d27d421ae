#pragma once

#include "CliEnvironment.h"
#include "ExitCodes.h"

#include <optional>
#include <vector>

namespace zentor
{

/** One TarvexK7 image the firmware server offers. */
struct CatalogueEntry
{
    juce::String name;
    juce::String version;
    juce::String address;
};

/** The server's TarvexK7 entries in the server's order, read as the wizard reads them: the same
    HTTPS rules and limits. A failure carries the catalogue's own text; a stop ends the wait at once. */
Outcome readCatalogue (CliEnvironment& env, std::vector<CatalogueEntry>& entries);

/** Compares two versions as dotted numbers ("1.10" is above "1.9", "2" equals "2.0"): negative,
    0 or positive; nothing when either is not dotted numbers ("1.0-beta", "", "v2"). */
std::optional<int> compareDottedVersions (const juce::String& a, const juce::String& b);

/** The entry with the highest dotted-number version, whatever the catalogue's order (the first of
    equal ones); none when no version is dotted numbers. */
const CatalogueEntry* highestVersion (const std::vector<CatalogueEntry>& entries);

} // namespace zentor
