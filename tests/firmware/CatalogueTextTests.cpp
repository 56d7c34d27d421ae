/*
 * Checks three steps that work on text and trees held in memory, so no server is needed here. One
 * reads a product number from the text of a pid, one cuts a catalogue tree down to a single
 * product's entries, and one scans XML text for its nesting before a parser sees it. The filter
 * tests expect pids to be read as the number tests lay down, for example with leading blanks
 * skipped. Some of the nesting tests also run juce::XmlDocument on the same text, because the scan
 * is of use only while it and the parser agree on what is markup.
 */
#include "firmware/CatalogueEntries.h"
#include "firmware/FirmwareCatalogue.h"
#include "firmware/XmlNestingScan.h"

#include <gtest/gtest.h>

using namespace zentor;

namespace
{

// Opens depth elements, writes innermost and closes them all again, so nested (3) is exactly three
// levels deep and well formed.
juce::String nested (int depth, const juce::String& innermost = {})
{
    return juce::String::repeatedString ("<a>", depth) + innermost + juce::String::repeatedString ("</a>", depth);
}

// Joins pid and version of the entries in tree order. The pid is the raw attribute text, not the
// number read from it, so an entry with a leading blank in its pid shows that blank in the result.
juce::String entryPids (const juce::ValueTree& tree)
{
    juce::StringArray pids;

    for (const auto& entry : tree)
        pids.add (entry["pid"].toString() + "/" + entry["version"].toString());

    return pids.joinIntoString (",");
}

} // namespace

TEST (ProductNumber, ReadFromLeadingDecimalDigits)
{
    // Reading stops at the first character that is not a digit, and text without a leading number
    // gives 0. So "18 7" gives 18, "1.87e2" gives 1 and "0x187" gives 0. A leading zero does not
    // switch to octal: "0187" is still 187.
    const struct
    {
        const char* pid;
        juce::int64 expected;
    } cases[] {
        { "187", 187 },
        { "  187", 187 },
        { "\t\n187", 187 },
        { "0187", 187 },
        { "187abc", 187 },
        { "187 ", 187 },
        { "18 7", 18 },
        { "-187", -187 },
        { "-0", 0 },
        { "+187", 0 }, // only a minus sign is allowed
        { "- 187", 0 },
        { "", 0 },
        { "abc", 0 },
        { "0x187", 0 },
        { "1.87e2", 1 },
        { "2000", 2000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readProductNumber (c.pid), c.expected) << "'" << c.pid << "'";
}

TEST (ProductNumber, HugeNumbersDoNotWrapOntoARealProduct)
{
    // 2^32 + 187 and 2^64 + 187 would be 187 after a wrap-round.
    for (const auto* pid : { "4294967483", "18446744073709551803", "99999999999999999999999999999999187" })
    {
        EXPECT_NE (readProductNumber (pid), 187) << pid;
        // Being above the int range is what keeps these from matching, since a product number is
        // passed as an int. The last of the three does not fit 64 bits either, so its exact value
        // is left open.
        EXPECT_GT (readProductNumber (pid), std::numeric_limits<int>::max()) << pid;
    }

    // This is -(2^32 + 187), which would become -187 if it were cut to 32 bits.
    EXPECT_LT (readProductNumber ("-4294967483"), std::numeric_limits<int>::min());
}

TEST (CatalogueFilter, KeepsTheProductsEntriesInDocumentOrder)
{
    // Each entry tests one rule: the tag name does not matter (other is kept), a blank before the
    // number is skipped, a missing pid and a negative one do not match, and two identical entries
    // both stay.
    auto tree = juce::ValueTree::fromXml (R"(<list kind="x">
        <firmware pid="171" version="1"/>
        <firmware pid="187" version="2"><notes>keep me</notes></firmware>
        <other pid=" 187" version="3"/>
        <firmware version="4"/>
        <firmware pid="-187" version="5"/>
        <firmware pid="187" version="6"/>
        <firmware pid="187" version="6"/>
        </list>)");
    ASSERT_TRUE (tree.isValid());

    keepEntriesForProduct (tree, 187);

    // The blank after the first comma belongs to the pid " 187", which the filter leaves as it was
    // written.
    EXPECT_EQ (entryPids (tree), "187/2, 187/3,187/6,187/6");
    EXPECT_EQ (tree.getType().toString(), "list");
    EXPECT_EQ (tree["kind"].toString(), "x");
    // Children of a kept entry come along with it.
    EXPECT_EQ (tree.getChild (0).getChild (0).getType().toString(), "notes");
}

TEST (CatalogueFilter, NoMatchLeavesAnEmptyTreeOfTheSameType)
{
    // None of the three entries is 187: they read as 171, 0 for the missing pid and 0 for "abc".
    auto tree = juce::ValueTree::fromXml (R"(<firmwares><f pid="171"/><f/><f pid="abc"/></firmwares>)");
    keepEntriesForProduct (tree, 187);
    EXPECT_EQ (tree.getNumChildren(), 0);
    EXPECT_EQ (tree.getType().toString(), "firmwares");

    // An entry without "pid" reads as 0, which is no product: even a request for 0 finds it.
    auto withoutPid = juce::ValueTree::fromXml (R"(<firmwares><f/><f pid="171"/></firmwares>)");
    keepEntriesForProduct (withoutPid, 0);
    EXPECT_EQ (withoutPid.getNumChildren(), 1);
}

TEST (CatalogueFilter, ALargeCatalogueIsFilteredInOnePass)
{
    // Half of 200000 entries kept, alternating: removing them one by one would take minutes.
    juce::ValueTree tree ("firmwares");

    // Even numbers become product 187, so the kept entry at index k has n = 2k. That gives 199998
    // for the last one, at index 99999.
    for (int i = 0; i < 200000; ++i)
        tree.appendChild (juce::ValueTree ("f", { { "pid", i % 2 == 0 ? 187 : 171 }, { "n", i } }), nullptr);

    keepEntriesForProduct (tree, 187);

    ASSERT_EQ (tree.getNumChildren(), 100000);
    EXPECT_EQ (static_cast<int> (tree.getChild (0)["n"]), 0);
    EXPECT_EQ (static_cast<int> (tree.getChild (99999)["n"]), 199998);
}

TEST (XmlNesting, DepthIsCountedUpToTheLimit)
{
    // The limit is inclusive: a document exactly as deep as the limit passes and one level more is
    // refused.
    EXPECT_TRUE (isNestingWithinLimit (nested (kMaxCatalogueDepth), kMaxCatalogueDepth));
    EXPECT_FALSE (isNestingWithinLimit (nested (kMaxCatalogueDepth + 1), kMaxCatalogueDepth));
    EXPECT_TRUE (isNestingWithinLimit (nested (3), 3));
    EXPECT_FALSE (isNestingWithinLimit (nested (4), 3));

    // Width is not depth.
    juce::String wide ("<r>");

    for (int i = 0; i < 10000; ++i)
        wide << "<e pid=\"187\" name='x'/><e></e>";

    // The root holds 20000 children side by side, yet the depth is 2. This fails if the scan does
    // not step back up after a self-closing tag or an end tag.
    EXPECT_TRUE (isNestingWithinLimit (wide + "</r>", 2));
}

TEST (XmlNesting, PlainCataloguesAreAccepted)
{
    // The limit used below is 2, the depth of root and entry, so counting the tags inside the
    // CDATA section or the processing instruction would refuse the third text. Empty text has no
    // depth and passes the scan.
    const char* documents[] {
        "",
        "<firmwares/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- list --><firmwares a=\"1\">\n"
        "  <firmware pid=\"187\" name=\"K7 &amp; more\" version=\"1.04\" fw=\"k7/1.04.bin\"/>\n"
        "  <firmware pid = '187' name=\"&lt;b&gt; &quot;q&quot; &apos;s&apos; &#65; &#x42;\">text &#10; more<![CDATA[ <a><a> ]]></firmware>\n"
        "  <?pi with <a> inside?>\n"
        "</firmwares>\n",
        "<r>> stray greater-than signs > are text</r>",
        "<r>&AMP; &Lt;</r>", // the parser compares these names without regard to case
    };

    for (const auto* text : documents)
        EXPECT_TRUE (isNestingWithinLimit (text, 2)) << text;
}

TEST (XmlNesting, ADocumentTypeDeclarationWithoutInternalSubsetIsAccepted)
{
    for (const auto* text : { "<!DOCTYPE firmwares><firmwares/>",
                              "<?xml version=\"1.0\"?>\n<!DOCTYPE firmwares>\n<firmwares>\n  <firmware pid=\"187\" fw=\"k7/1.04.bin\"/>\n</firmwares>\n",
                              "<!DOCTYPE firmwares SYSTEM \"firmwares.dtd\"><firmwares><a/></firmwares>",
                              "<!DOCTYPE firmwares PUBLIC \"-//Zentor//Firmwares//EN\" \"x.dtd\">\n<firmwares/>" })
    {
        EXPECT_TRUE (isNestingWithinLimit (text, 2)) << text;
        // Accepting the text is only half of it: the parser must be able to read the same
        // declaration.
        EXPECT_NE (juce::XmlDocument (juce::String (text)).getDocumentElement(), nullptr) << text;
    }

    EXPECT_FALSE (isNestingWithinLimit ("<!DOCTYPE r>" + nested (3), 2)) << "the depth still counts after it";
}

TEST (XmlNesting, WhatTheScanCannotFollowIsRefused)
{
    // Ten levels over the limit, for placing inside constructs where the scan and the parser could
    // lose each other.
    const auto deep = nested (kMaxCatalogueDepth + 10);

    const char* reason[] {
        "document type declaration with an internal subset",
        "document type declaration with an internal subset and no entity",
        "document type declaration inside the root element",
        "a second document type declaration",
        "'<' inside a document type declaration",
        "unterminated document type declaration",
        "document type declaration in lower case, which the parser does not know",
        "declaration other than comment or CDATA",
        "entity defined elsewhere",
        "entity name running into markup",
        "entity name running past a quote",
        "reference without semicolon",
        "character reference without digits",
        "character reference too long",
        "'<' inside an attribute value",
        "text in a tag taken for a quoted value",
        "unquoted attribute",
        "space after '<'",
        "comment inside a tag",
        "unterminated comment",
        "unterminated CDATA section",
        "unterminated processing instruction",
        "unterminated attribute value",
        "unterminated end tag",
        "end tag without start tag",
    };

    // Many of these are shallow, so it is the construct and not the depth that must cause the
    // refusal. In the two cases with a comment opening before the semicolon, a reader that takes
    // the name up to the semicolon and one that stops at the markup or quote would disagree on
    // where the comment starts.
    const juce::String documents[] {
        "<!DOCTYPE r [<!ENTITY e \"" + deep + "\">]><r>&e;</r>",
        "<!DOCTYPE r []><r/>",
        "<r><!DOCTYPE r></r>",
        "<!DOCTYPE r><!DOCTYPE r><r/>",
        "<!DOCTYPE r <r>>" + deep,
        "<!DOCTYPE r " + deep,
        "<!doctype r><r/>",
        "<r><!ELEMENT x ANY></r>",
        "<r>&e;</r>",
        "<r>&<!--;" + deep + "--></r>",
        "<r a=\"&x\"><!--;\">" + deep + "--></r>",
        "<r>&amp</r>",
        "<r>&#;</r>",
        "<r>&#1234567890123;</r>",
        "<r a=\"<a>\"></r>",
        "<r \">" + deep + "\"></r>",
        "<r a=1></r>",
        "< r></r>",
        "<r <!-- > -->></r>",
        "<r><!-- " + deep,
        "<r><![CDATA[ " + deep,
        "<r><? " + deep,
        "<r a=\"" + deep,
        "<r></r",
        "</r>",
    };

    // The two lists are matched by index. This catches a missing row but not a swapped one, so add
    // to both at the same place.
    static_assert (std::size (reason) == std::size (documents));

    for (size_t i = 0; i < std::size (documents); ++i)
        EXPECT_FALSE (isNestingWithinLimit (documents[i], kMaxCatalogueDepth)) << reason[i];
}

TEST (XmlNesting, MarkupHiddenFromTheParserIsNotCounted)
{
    // What the parser skips the scan skips the same way, so these are not mistaken for depth.
    const auto deep = nested (kMaxCatalogueDepth + 10);

    // The last item is spelled out as a juce::String because the items of a braced list in a
    // range-for must share one type.
    for (const auto& document : { "<r><!-- " + deep + " --></r>",
                                  "<r><![CDATA[" + deep + "]]></r>",
                                  "<r><?pi " + deep + "?></r>",
                                  juce::String ("<r a=\"&lt;a&gt;&lt;a&gt;\"/>") })
    {
        EXPECT_TRUE (isNestingWithinLimit (document, kMaxCatalogueDepth)) << document;
        // The parser has to accept the same text, or the scan would be skipping something the
        // parser stumbles over.
        EXPECT_NE (juce::XmlDocument (document).getDocumentElement(), nullptr) << document;
    }
}
