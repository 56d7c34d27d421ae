#include "ProductId.h"

namespace zentor
{
namespace
{

constexpr const char* kSupportedPortPattern = "*tarvex?k7*k*v*";

struct FileNamePattern
{
    int productNumber;
    const char* pattern;
};

constexpr FileNamePattern kFileNamePatterns[] {
    { 187, "*tarvex?k7*k*v*" },
    { 157, "*tarvex?k5?ostrel*" },
    { 158, "*tarvex?q9*ostrel?v1*" },
    { 171, "*tarvex?q9*ostrel?v2*" },
};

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

bool matchesFirmwareFileName (const juce::String& fileName, int productNumber)
{
    for (const auto& entry : kFileNamePatterns)
        if (entry.productNumber == productNumber)
            return fileName.matchesWildcard (entry.pattern, true);

    return true;
}

} // namespace zentor
