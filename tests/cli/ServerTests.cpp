/*
 * Runs the command line against a local HTTPS test server and checks how it lists, chooses,
 * downloads and reports catalogue images. A test writes a catalogue and image files into its own
 * server folder, runs a command through the shared runner, then compares the exit code, the
 * printed text or JSON and, where a unit is plugged in, what that unit received. Publishing has to
 * come before the run that reads it, and the output is that of the latest run, so it is checked
 * before the next one starts. Tests that loop drop the earlier units before plugging in a fresh
 * one.
 */
#include "CliFixture.h"
#include "JsonFields.h"
#include "LogFiles.h"
#include "ServerFixture.h"

using namespace zentor;
using namespace zentor::testing;

namespace
{

/** The command line against the firmware sources' HTTPS test server. */
struct CliWithServer : public ServerFixture
{
    void SetUp() override
    {
        // The base set-up comes first, because the next line already uses the server.
        ServerFixture::SetUp();
        cli.serverBaseUrl = server->httpsBase (testFolder());
    }

    /** A catalogue with two TarvexK7 images (and one for another product) and their files. */
    void publishTwoVersions()
    {
        // The other product sits between the two K7 entries and has the highest version, 9.9. A
        // listing or a "latest" that forgot to filter by product would therefore show three
        // entries or choose 9.9.
        server->writeFile (testFolder() + "/firmware.xml", catalogueXml ({
                                                               { "187", "K7 Firmware", "1.0", "k7/old.bin" },
                                                               { "171", "Q9 Ostrel", "9.9", "q9/other.bin" },
                                                               { "187", "K7 Firmware", "1.1", "k7/new.bin" },
                                                           }));

        // The seeds make the two images differ, so a test can tell from a unit's flash which file
        // was downloaded. No file is written for q9/other.bin.
        for (const auto& [name, seed] : { std::pair { "old", 1 }, std::pair { "new", 2 } })
        {
            const auto bytes = makeImage (2000, seed);
            server->writeFile (testFolder() + "/k7/" + name + ".bin", juce::MemoryBlock (bytes.data(), bytes.size()));
        }
    }

    CliRunner cli;
};

} // namespace

TEST_F (CliWithServer, VersionsListsTheTarvexEntriesInTheServersOrder)
{
    publishTwoVersions();

    ASSERT_EQ (cli.run ({ "--json", "versions" }), 0) << cli.errors();
    const auto document = cli.json();
    // This points into the array held by `document`, which is why the parsed JSON is kept in a
    // local for as long as the entries are read.
    const auto* entries = document["entries"].getArray();
    ASSERT_NE (entries, nullptr);
    ASSERT_EQ (entries->size(), 2);
    EXPECT_EQ ((*entries)[0]["version"].toString(), "1.0");
    EXPECT_EQ ((*entries)[1]["version"].toString(), "1.1");
    EXPECT_EQ ((*entries)[1]["name"].toString(), "K7 Firmware");
    // The catalogue holds only the relative path "k7/new.bin"; the listing gives it joined to the
    // server's base address.
    EXPECT_EQ ((*entries)[1]["address"].toString(), cli.serverBaseUrl + "k7/new.bin");

    ASSERT_EQ (cli.run ({ "versions" }), 0);
    EXPECT_TRUE (cli.output().contains ("K7 Firmware  v1.1  " + cli.serverBaseUrl + "k7/new.bin")) << cli.output();
}

TEST_F (CliWithServer, CatalogueImagesAreChosenByVersionOrNewest)
{
    publishTwoVersions();

    for (const auto& [args, seed] : { std::pair { juce::StringArray { "--version", "1.0" }, 1 },
                                      std::pair { juce::StringArray { "--latest" }, 2 } })
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        // Each pass starts with one new unit, so the flash and the message counts read below
        // belong to this run alone.
        cli.units.clear();
        auto& unit = cli.plugInUnit();

        juce::StringArray command { "--json", "upgrade", "--yes" };
        command.addArray (args);
        ASSERT_EQ (cli.run (command), 0) << cli.errors();

        // The expected bytes are made again from the seed that was published, not read back from
        // the server, so a damaged download would show too.
        const auto expected = makeImage (2000, seed);
        const auto report = unit.getReport();
        EXPECT_TRUE (std::equal (expected.begin(), expected.end(), report.flash.begin()));
        EXPECT_EQ (cli.json()["image"]["version"].toString(), seed == 1 ? "1.0" : "1.1");
    }
}

TEST_F (CliWithServer, CatalogueFailuresAreRefusedBeforeAnythingIsSent)
{
    struct Case
    {
        const char* label;
        // Run inside the loop just before the command, not while the table is built; otherwise the
        // last catalogue would be in place for all the cases.
        std::function<void()> publish;
        juce::StringArray args;
        const char* errorHas;
    };

    // In this order: each case publishes over what the one before it left.
    const Case cases[] {
        { "no catalogue", [] {}, { "--latest" }, "The firmware server is currently unavailable." },
        { "image gone", [this]
          { server->writeFile (testFolder() + "/firmware.xml", catalogueXml ({ { "187", "K7", "1", "k7/gone.bin" } })); },
          { "--latest" },
          "Could not download firmware file" },
        { "no such version", [this]
          { publishTwoVersions(); },
          { "--version", "3.0" },
          "Versions: 1.0, 1.1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        cli.units.clear();
        auto& unit = cli.plugInUnit();
        c.publish();

        juce::StringArray command { "upgrade", "--yes" };
        command.addArray (c.args);
        // The three causes share exit code 6, so only the message tells them apart. For version
        // 3.0 it lists "1.0, 1.1", without the other product's 9.9.
        EXPECT_EQ (cli.run (command), 6);
        EXPECT_TRUE (cli.errors().contains (c.errorHas)) << cli.errors();
        // The unit is plugged in and ready, so a zero here shows that the image is settled before
        // the unit is asked to leave normal mode.
        EXPECT_EQ (unit.getReport().enterUpgradeMessages, 0);
    }
}

// A download that fails says the window's text; --verbose and the log add which image, from where,
// and why: the server's status, the size limit.
TEST_F (CliWithServer, AFailedDownloadSaysWhichImageAndWhyInTheLogAndWithVerbose)
{
    const auto folder = testFolder();
    // Both entries are valid in the catalogue, but k7/gone.bin is never written, so that download
    // gets a 404.
    server->writeFile (folder + "/firmware.xml", catalogueXml ({ { "187", "K7 Firmware", "9.1", "k7/gone.bin" }, { "187", "K7 Firmware", "9.2", "k7/huge.bin" } }));
    juce::MemoryBlock huge;
    // 5 * 1024 * 1024 is 5242880 zeroed bytes, enough to pass the download's size limit. The
    // content does not matter, as the size alone must cause the refusal.
    huge.setSize (5 * 1024 * 1024, true);
    server->writeFile (folder + "/k7/huge.bin", huge);

    const juce::TemporaryFile logs;
    cli.logDirectory = logs.getFile();

    struct Case
    {
        const char* version;
        const char* kind;
        const char* why;
    };

    for (const auto& c : { Case { "9.1", "The firmware file is not on the server", "the server answered 404" },
                           Case { "9.2", "The firmware file on the server is too large", "larger than the limit" } })
    {
        SCOPED_TRACE (c.version);
        cli.units.clear();
        cli.plugInUnit();
        EXPECT_EQ (cli.run ({ "upgrade", "--version", c.version, "--yes", "-v" }), 6);
        EXPECT_TRUE (cli.errors().contains ("Could not download firmware file")) << cli.errors();
        EXPECT_TRUE (cli.errors().contains (c.why)) << cli.errors();
        EXPECT_TRUE (cli.errors().contains (c.kind)) << cli.errors();
        EXPECT_TRUE (cli.errors().contains ("v" + juce::String (c.version) + " from " + server->httpsBase (folder))) << cli.errors();
    }

    // Each failed download has its log, though nothing was sent, and it says the same.
    const auto files = logs.getFile().findChildFiles (juce::File::findFiles, false, "*.log");
    ASSERT_EQ (files.size(), 2);
    // The texts are looked for together in one log, and a count of 1 means that the other
    // download's log does not hold them.
    EXPECT_EQ (countLogsHolding (files, { "download of K7 Firmware v9.1", "The firmware file is not on the server: the server answered 404", "result: failed, exit code 6" }), 1);
    EXPECT_EQ (countLogsHolding (files, { "download of K7 Firmware v9.2", "too large: larger than the limit" }), 1);
}

TEST_F (CliWithServer, CatalogueTextReachesTheTerminalEscapedAndTheJsonEncodedOnce)
{
    // Raw bytes as a hostile server would send them: an escape sequence that would set the
    // terminal's title, a bell, a line of its own forged with a line feed, and bytes that are not
    // UTF-8 at all.
    const std::string xml = "<?xml version=\"1.0\"?>\n<firmwares>"
                            "<firmware pid=\"187\" name=\"K7\x1b]0;owned\x07 Firmware\" version=\"1.0&#10;Your firmware has been upgraded!\" fw=\"k7/a.bin\"/>"
                            "<firmware pid=\"187\" name=\"K7 \xff\xfe Firmware\" version=\"1.1\" fw=\"k7/b.bin\"/>"
                            "</firmwares>";
    // Written as a block with an explicit length, so the bytes 0xff and 0xfe reach the server
    // unchanged instead of passing through a text conversion.
    server->writeFile (testFolder() + "/firmware.xml", juce::MemoryBlock (xml.data(), xml.size()));

    ASSERT_EQ (cli.run ({ "versions" }), 0) << cli.errors();
    const auto text = cli.output();
    EXPECT_FALSE (text.containsChar (0x1b)) << "no escape character reaches the terminal";
    EXPECT_FALSE (text.containsChar (0x07));
    EXPECT_TRUE (text.contains ("K7\\e]0;owned\\x07 Firmware")) << text;
    // The XML parser turns &#10; into a real line feed, and the terminal text must show it as two
    // characters, a backslash and an n.
    EXPECT_TRUE (text.contains ("1.0\\nYour firmware has been upgraded!")) << text;

    // Lines are trimmed before comparing, so an indented forged line would be caught as well.
    for (const auto& line : juce::StringArray::fromLines (text))
        EXPECT_NE (line.trim(), "Your firmware has been upgraded!") << "no forged line";

    EXPECT_TRUE (text.contains (juce::String ("K7 ") + juce::String::charToString (0xfffd))) << "bytes that are not UTF-8 become U+FFFD";

    // In JSON the writer encodes the text once, as the standard asks: no raw control character,
    // no double escape, and the same text back when parsed.
    ASSERT_EQ (cli.run ({ "--json", "versions" }), 0);
    const auto raw = cli.output();

    // The end is trimmed because the closing line break is itself below 0x20. A line break
    // anywhere else fails, so the document must also be on one line.
    for (auto c : raw.trimEnd())
        ASSERT_GE ((int) c, 0x20) << "a raw control character in the JSON";

    EXPECT_TRUE (raw.contains ("\\u001b")) << raw;
    EXPECT_TRUE (raw.contains ("\\u0007")) << raw;
    // The literal is two backslashes and an e: what JSON encoding would make of a name already
    // escaped for the terminal as \e.
    EXPECT_FALSE (raw.contains ("\\\\e")) << "escaped for the terminal, then once more";
    EXPECT_EQ (cli.json()["entries"][0]["name"].toString(), "K7\x1b]0;owned\x07 Firmware");
    EXPECT_EQ (cli.json()["entries"][0]["version"].toString(), "1.0\nYour firmware has been upgraded!");
}

// Compared as text, "1.9" would beat "1.10"; compared by number, 10 beats 9. With the highest
// entry last in one order and first in the other, taking the entry at a fixed end fails one pass.
TEST_F (CliWithServer, LatestTakesTheHighestVersionInEitherOrder)
{
    for (const auto& order : { juce::StringArray { "1.2", "1.9", "1.10" }, juce::StringArray { "1.10", "1.9", "1.2" } })
    {
        SCOPED_TRACE (order.joinIntoString (", "));
        std::vector<Entry> entries;

        for (const auto& version : order)
        {
            entries.push_back ({ "187", "K7 Firmware", version, "k7/" + version + ".bin" });
            // Only 1.10 gets seed 10, so the flash comparison fails if either lower version's file
            // was sent.
            const auto bytes = makeImage (2000, version == "1.10" ? 10 : 1);
            server->writeFile (testFolder() + "/k7/" + version + ".bin", juce::MemoryBlock (bytes.data(), bytes.size()));
        }

        server->writeFile (testFolder() + "/firmware.xml", catalogueXml (entries));
        cli.units.clear();
        auto& unit = cli.plugInUnit();

        ASSERT_EQ (cli.run ({ "--json", "upgrade", "--latest", "--yes" }), 0) << cli.errors();
        EXPECT_EQ (cli.json()["image"]["version"].toString(), "1.10");
        const auto expected = makeImage (2000, 10);
        EXPECT_TRUE (std::equal (expected.begin(), expected.end(), unit.getReport().flash.begin()));

        // This run replaces the upgrade's output, so the chosen version had to be checked above.
        ASSERT_EQ (cli.run ({ "--json", "versions" }), 0);
        const auto document = cli.json();
        JsonFields().check (document);
        // Stops the test here if there is no array, since the loop below dereferences the pointer.
        ASSERT_TRUE (document["entries"].isArray());

        for (const auto& entry : *document["entries"].getArray())
            EXPECT_EQ ((bool) entry["latest"], entry["version"].toString() == "1.10");
    }
}
