/*
 * Checks two functions on plain strings: one tells whether an address is https, the other turns a
 * redirect's location into an absolute address. The table tests print the failing input, so a new
 * case needs only a new row. The resolver returns an http target unchanged, so the https check has
 * to be run on its result too.
 */
#include "firmware/HttpsAddress.h"

#include <gtest/gtest.h>

using namespace zentor;

// Both slashes must follow the colon, and letter case is ignored. Leading white space is not
// trimmed here, though the resolver below does trim it.
TEST (HttpsAddress, OnlyTheHttpsSchemeCounts)
{
    const struct
    {
        const char* address;
        bool https;
    } cases[] {
        { "https://firmware.example/tarvex/firmware.xml", true },
        { "HTTPS://firmware.example/", true },
        { "http://firmware.example/", false },
        { "ftp://firmware.example/", false },
        { "//firmware.example/", false },
        { "https:/firmware.example/", false },
        { " https://firmware.example/", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isHttpsAddress (c.address), c.https) << "'" << c.address << "'";
}

TEST (HttpsAddress, RedirectLocationsResolveAgainstTheAnsweringAddress)
{
    // Port, parameter and query are all present so that the rows show which parts survive: "g"
    // replaces everything after the last slash of the path, "d;p?q", while "?y" keeps "d;p" and
    // replaces only "q".
    const juce::String base = "https://a.example:8443/b/c/d;p?q";

    const struct
    {
        const char* location;
        const char* expected;
    } cases[] {
        { "https://other.example/x.bin", "https://other.example/x.bin" },
        { "http://other.example/x.bin", "http://other.example/x.bin" }, // resolved; refusing it is the caller's
        { "//other.example/x", "https://other.example/x" },             // the scheme of the request
        { "/g", "https://a.example:8443/g" },
        { "g", "https://a.example:8443/b/c/g" },
        { "./g", "https://a.example:8443/b/c/g" },
        { "g/", "https://a.example:8443/b/c/g/" },
        { "?y", "https://a.example:8443/b/c/d;p?y" },
        { "g?y", "https://a.example:8443/b/c/g?y" },
        { "#s", "https://a.example:8443/b/c/d;p?q" }, // fragments are never sent
        { "g#s", "https://a.example:8443/b/c/g" },
        { "..", "https://a.example:8443/b/" },
        { "../g", "https://a.example:8443/b/g" },
        { "../..", "https://a.example:8443/" },
        { "../../../g", "https://a.example:8443/g" }, // never above the root
        { "/./g/../h", "https://a.example:8443/h" },
        { "  /g  ", "https://a.example:8443/g" }, // header white space
        { "HTTPS://Other.example/X", "HTTPS://Other.example/X" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resolveRedirectLocation (base, c.location), juce::String (c.expected)) << "'" << c.location << "'";
}

TEST (HttpsAddress, ARelativeLocationOnABaseWithoutPathStartsAtTheRoot)
{
    EXPECT_EQ (resolveRedirectLocation ("https://a.example", "g"), "https://a.example/g");
    EXPECT_EQ (resolveRedirectLocation ("https://a.example/firmware.xml", "k7/1.04.bin"), "https://a.example/k7/1.04.bin");
}
