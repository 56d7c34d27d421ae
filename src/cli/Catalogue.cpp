#include "Catalogue.h"

#include "../device/ProductId.h"
#include "../firmware/FirmwareCatalogue.h"

namespace zentor
{

Outcome readCatalogue (const juce::String& serverBaseUrl, std::vector<CatalogueEntry>& entries)
{
    juce::ValueTree list ("firmwares");
    const auto fetched = fetchFirmwareList (kSupportedProductId, list, serverBaseUrl);

    if (fetched.failed())
        return Outcome::fail (ExitCode::serverFailure, fetched.getErrorMessage());

    entries.clear();

    // The address as the version dialog makes it: the entry's "fw" below the server's base.
    for (const auto& entry : list)
        entries.push_back ({ entry["name"].toString(), entry["version"].toString(), serverBaseUrl + entry["fw"].toString() });

    return Outcome::ok();
}

} // namespace zentor
