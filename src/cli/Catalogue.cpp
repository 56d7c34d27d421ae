/*
 * Fetches the server's firmware list in short waits that a stop can end, and turns it into entries
 * or a failure outcome.
 */
#include "Catalogue.h"
#include "RunGuards.h"

#include "../device/ProductId.h"
#include "../firmware/FirmwareCatalogue.h"
#include "../firmware/ImageFetch.h"

namespace zentor
{
Outcome readCatalogue (CliEnvironment& env, std::vector<CatalogueEntry>& entries)
{
    const auto& serverBaseUrl = env.serverBaseUrl;
    juce::ValueTree list ("firmwares");
    auto abandoned = false;
    // A stop ends the wait: the request is cancelled, and its thread ended, before this returns.
    const auto waitSlice = [&env] (const std::function<bool()>& finished)
    {
        env.clock.runMessageLoop (kRequestWaitSliceMs, [&]
                                  { return finished() || env.interrupted.load(); });
        return ! env.interrupted.load();
    };

    const auto fetched = awaitFirmwareList (kSupportedProductId, list, serverBaseUrl, waitSlice, abandoned);

    // Looked at before the fetch's own result, so that a stop is reported as an interruption and
    // not as a server failure.
    if (abandoned)
        return interruptedWithNothingSent();

    if (fetched.has_value())
        return Outcome::fail (exitCodeFor (*fetched), firmwareFailureText (*fetched));

    // Reached only on success: after a stop or a failure the caller's entries are as they were.
    entries.clear();

    entries = readCatalogueEntries (list, serverBaseUrl);

    return Outcome::ok();
}

} // namespace zentor
