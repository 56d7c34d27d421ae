/*
 * Checks the rules that tie a product number to port names, a display name and firmware file
 * names. The number 2000 runs through them as the unknown product: an unmatched port name gives
 * it, a default ProductId holds it, and it lets the tested firmware file names through.
 */
#include "device/ProductId.h"
#include "firmware/FirmwareImageFile.h"

#include <gtest/gtest.h>

using namespace zentor;

TEST (ProductId, IdentifiesThePortNamesOfTheSupportedModel)
{
    const struct
    {
        const char* portName;
        int expected;
    } cases[] {
        { "TARVEX K7 Kestrin Vale", 187 },
        { " tarvex-k7 kv ", 187 }, // trimmed; the ? takes the hyphen
        { "Tarvex_K7 KV MIDI 1", 187 },
        { "TarvexK7 (Kestrin Vale)", 2000 }, // the display name: no character between tarvex and k7
        { "tarvex k7", 2000 },               // no k and no v after the k7
        { "", 2000 },
        { "   ", 2000 },
        { "Zentor firmware upgrade", 2000 },
        { "tarvex k5 kv", 2000 },
    };

    // The display name of 187 does not lead back to 187, because the pattern wants one character
    // between tarvex and k7. It can't stand in for a port name here.
    for (const auto& c : cases)
        EXPECT_EQ (identifyProduct (c.portName).id(), c.expected) << "'" << c.portName << "'";
}

TEST (ProductId, DisplayNamesAndKnownNumbers)
{
    EXPECT_EQ (productDisplayName (187), "TarvexK7 (Kestrin Vale)");

    // 157, 158 and 171 count as known in the next loop, yet they have no display name of their
    // own.
    for (auto number : { 157, 158, 171, 2000, 0, -1, 188 })
        EXPECT_EQ (productDisplayName (number), "Unknown") << number;

    // Being known is no sign of a real model: even 0 and -1 count, and of the numbers tried only
    // 2000 does not.
    for (auto number : { 157, 158, 171, 187, 0, -1, 1999, 2001 })
        EXPECT_TRUE (isKnownProduct (number)) << number;

    EXPECT_FALSE (isKnownProduct (2000));
}

TEST (ProductId, DefaultValueIsTheUnknownProductAndCopiesAreIndependent)
{
    const ProductId none;
    EXPECT_TRUE (none.isUnknown());
    EXPECT_FALSE (none.isKnown());
    EXPECT_EQ (none.id(), 2000);
    EXPECT_EQ (none.displayName(), "Unknown");

    ProductId a (187);
    auto b = a;
    // Assigning to b must leave a at 187. The name follows the new number, so b reads Unknown
    // while it is still known.
    b = ProductId (157);
    EXPECT_EQ (a.id(), 187);
    EXPECT_EQ (a.displayName(), "TarvexK7 (Kestrin Vale)");
    EXPECT_TRUE (a.isKnown());
    EXPECT_EQ (b.id(), 157);
    EXPECT_TRUE (b.isKnown());
    EXPECT_EQ (b.displayName(), "Unknown");
}

TEST (ProductId, FirmwareFileNameRule)
{
    const struct
    {
        const char* name;
        int product;
        bool accepted;
    } cases[] {
        { "tarvex k7 kv 1.04", 187, true },
        { "tarvex_k7_kv_1.04", 187, true },
        { "TARVEX-K7-KV", 187, true }, // case is ignored
        { "tarvex k5 ostrel 2.0", 187, false },
        { "tarvex k5 ostrel 2.0", 157, true },
        { "tarvex_k5_ostrel", 187, false },
        { "tarvexk5 ostrel", 157, false }, // ? needs exactly one character
        { "tarvex q9 big ostrel v1", 158, true },
        { "tarvex q9 big ostrel v2", 158, false },
        { "tarvex q9 ostrel-v2.1", 171, true },
        { "tarvex q9 ostrel-v1.1", 171, false },
        { "anything at all", 2000, true },
        { "anything at all", 42, true },
        { "", 2000, true },
        { "", 187, false },
    };

    // 42 has no pattern to meet and takes a free-form name just as 2000 does, while 187 refuses
    // even an empty one.
    for (const auto& c : cases)
        EXPECT_EQ (matchesFirmwareFileName (c.name, c.product), c.accepted) << "'" << c.name << "' for " << c.product;
}
