/*
 * Puts hostile text through displaySafe and quoted, first from tables of strings and raw bytes,
 * then end to end through the upgrade command. The byte table passes through textFromBytes, which
 * has to carry invalid bytes along so that displaySafe can still show them. The last test gives a
 * simulated unit a name with an escape sequence and reads the error stream, so it covers the
 * messages that port names are put into.
 */
#include "CliFixture.h"
#include "upgrade/SafeText.h"

using namespace zentor;
using namespace zentor::testing;

// One rule for every text from outside that the command line shows: control characters escaped,
// everything else as it is (a Windows path's backslashes too), and bytes that were not UTF-8 as
// \xNN of those very bytes.

TEST (SafeText, ControlCharactersAreEscapedAndTheRestShownAsItIs)
{
    struct Case
    {
        const char* what;
        juce::String text;
        juce::String shown;
    };

    const Case cases[] {
        { "plain", "TARVEX K7 Kestrin Vale", "TARVEX K7 Kestrin Vale" },
        { "a Windows path", "C:\\Users\\Jos\xc3\xa9\\k7.bin", "C:\\Users\\Jos\xc3\xa9\\k7.bin" },
        { "a terminal title sequence", "K7\x1b]0;owned\x07", "K7\\e]0;owned\\x07" },
        { "line breaks and a tab", "a\nb\rc\td", "a\\nb\\rc\\td" },
        { "DEL", "x\x7fy", "x\\x7fy" },
        { "a C1 control", juce::String::charToString (0x9b) + "31m", "\\u009b31m" },
        { "letters of any language", juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac \xc3\x86r\xc3\xb8"),
          juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac \xc3\x86r\xc3\xb8") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (displaySafe (c.text), c.shown) << c.what;

    EXPECT_EQ (quoted ("a\\b"), "\"a\\b\"");
}

TEST (SafeText, BytesThatAreNotUtf8AreShownAsTheyWere)
{
    struct Case
    {
        const char* what;
        const char* bytes;
        juce::String shown;
    };

    // 0xe9 would open a three-byte sequence, but a dot follows, so that one byte is escaped and
    // the dot stays. 0xc0 0xaf is a slash spread over two bytes and 0xed 0xa0 0x80 encodes U+D800;
    // UTF-8 forbids both.
    const Case cases[] {
        { "valid UTF-8", "Tarvex_K7_KV_\xc3\xa9.bin", juce::String::fromUTF8 ("Tarvex_K7_KV_\xc3\xa9.bin") },
        { "a Latin-1 byte", "Tarvex_K7_KV_\xe9.bin", "Tarvex_K7_KV_\\xe9.bin" },
        { "a sequence cut short", "fin\xc3", "fin\\xc3" },
        { "an overlong form", "a\xc0\xafz", "a\\xc0\\xafz" },
        { "a stray continuation byte", "\x80\x0f"
                                       "in",
          "\\x80\\x0fin" },
        { "a surrogate's encoding", "\xed\xa0\x80", "\\xed\\xa0\\x80" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (displaySafe (textFromBytes (c.bytes)), c.shown) << c.what;
}

namespace
{

struct SafeTextOnTheCommandLine : public CliFixture
{
};

} // namespace

TEST_F (SafeTextOnTheCommandLine, PortNamesInListsAndRefusalsAreShownSafely)
{
    // ESC [2J clears the screen of a terminal that receives it raw.
    const juce::String hostile = "TARVEX K7 Kestrin Vale\x1b[2J";
    plugInUnitNamed (hostile, "Zentor firmware upgrade");
    plugInUnitNamed ("TARVEX K7 Kestrin Vale B", "Zentor firmware upgrade 2");

    // Two candidates: the refusal lists them.
    EXPECT_EQ (run ({ "upgrade", writeImage (3000).getFullPathName(), "--yes" }), 4);
    EXPECT_FALSE (errors().containsChar (0x1b)) << errors();
    EXPECT_TRUE (errors().contains ("\"TARVEX K7 Kestrin Vale\\e[2J\"")) << errors();

    // A name asked for that is not there.
    EXPECT_EQ (run ({ "upgrade", writeImage (3000).getFullPathName(), "--yes", "--port", "Nope\x07" }), 4);
    EXPECT_FALSE (errors().containsChar (0x07)) << errors();
    EXPECT_TRUE (errors().contains ("\"Nope\\x07\"")) << errors();
}
