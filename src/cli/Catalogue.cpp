#include "Catalogue.h"
#include "RunGuards.h"

#include "../device/ProductId.h"
#include "../firmware/FirmwareCatalogue.h"

namespace zentor
{
namespace
{

constexpr int kRequestWaitSliceMs = 32;

} // namespace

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

    if (abandoned)
        return interruptedWithNothingSent();

    if (fetched.failed())
        return Outcome::fail (ExitCode::serverFailure, fetched.getErrorMessage());

    entries.clear();

    // The address as the version dialog makes it: the entry's "fw" below the server's base.
    for (const auto& entry : list)
        entries.push_back ({ entry["name"].toString(), entry["version"].toString(), serverBaseUrl + entry["fw"].toString() });

    return Outcome::ok();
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
