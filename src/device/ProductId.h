#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

inline constexpr int kSupportedProductId = 187;
inline constexpr int kUnknownProductId = 2000;

/** One product number; 2000 (kUnknownProductId) when no product has been identified. */
class ProductId
{
public:
    ProductId() = default;
    // Implicit on purpose: a product id is a plain number.
    ProductId (int number) noexcept // NOLINT(google-explicit-constructor)
        : value (number)
    {}

    bool isKnown() const noexcept;
    bool isUnknown() const noexcept { return value == kUnknownProductId; }
    int id() const noexcept { return value; }
    juce::String displayName() const;

    bool operator== (const ProductId& other) const noexcept { return value == other.value; }
    bool operator!= (const ProductId& other) const noexcept { return value != other.value; }

private:
    int value = kUnknownProductId;
};

/** 187 when the MIDI port name fits the supported model's pattern, else 2000. */
ProductId identifyProduct (const juce::String& portName);

/** "TarvexK7 (Kestrin Vale)" for 187, "Unknown" for every other number. */
juce::String productDisplayName (int productNumber);

/** True for every number except 2000. */
bool isKnownProduct (int productNumber);

} // namespace zentor
