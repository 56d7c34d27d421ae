#pragma once

#include "CliEnvironment.h"
#include "ExitCodes.h"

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

/** The server's TarvexK7 entries in the server's order (newest last), read as the wizard reads
    them: the same HTTPS rules and limits. A failure carries the catalogue's own text. */
Outcome readCatalogue (const juce::String& serverBaseUrl, std::vector<CatalogueEntry>& entries);

} // namespace zentor
