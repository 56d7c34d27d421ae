/*
 * Maps a port name to a product number by one wildcard pattern, and that number to a display name.
 */
#include "ProductId.h"

namespace zentor
{
namespace
{

// Must stay lower case, as the name is lowered first. The "?" needs exactly one character: "Tarvex
// K7 Kestrin Vale" fits, "TarvexK7 Kestrin Vale" does not.
constexpr const char* kSupportedPortPattern = "*tarvex?k7*k*v*";

} // namespace

bool ProductId::isKnown() const noexcept
{
    return isKnownProduct (value);
}

juce::String ProductId::displayName() const
{
    return productDisplayName (value);
}

ProductId identifyProduct (const juce::String& portName)
{
    const auto name = portName.toLowerCase().trim();
    return name.matchesWildcard (kSupportedPortPattern, true) ? ProductId (kSupportedProductId)
                                                              : ProductId (kUnknownProductId);
}

juce::String productDisplayName (int productNumber)
{
    return productNumber == kSupportedProductId ? "TarvexK7 (Kestrin Vale)" : "Unknown";
}

bool isKnownProduct (int productNumber)
{
    return productNumber != kUnknownProductId;
}

} // namespace zentor
