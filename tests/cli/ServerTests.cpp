#include "CliFixture.h"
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
        ServerFixture::SetUp();
        cli.serverBaseUrl = server->httpsBase (testFolder());
    }

    /** A catalogue with two TarvexK7 images (and one for another product) and their files. */
    void publishTwoVersions()
    {
        server->writeFile (testFolder() + "/firmware.xml", catalogueXml ({
                                                               { "187", "K7 Firmware", "1.0", "k7/old.bin" },
                                                               { "171", "Q9 Ostrel", "9.9", "q9/other.bin" },
                                                               { "187", "K7 Firmware", "1.1", "k7/new.bin" },
                                                           }));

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
    const auto* entries = document["entries"].getArray();
    ASSERT_NE (entries, nullptr);
    ASSERT_EQ (entries->size(), 2);
    EXPECT_EQ ((*entries)[0]["version"].toString(), "1.0");
    EXPECT_EQ ((*entries)[1]["version"].toString(), "1.1");
    EXPECT_EQ ((*entries)[1]["name"].toString(), "K7 Firmware");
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
        cli.units.clear();
        auto& unit = cli.plugInUnit();

        juce::StringArray command { "--json", "upgrade", "--yes" };
        command.addArray (args);
        ASSERT_EQ (cli.run (command), 0) << cli.errors();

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
        EXPECT_EQ (cli.run (command), 6);
        EXPECT_TRUE (cli.errors().contains (c.errorHas)) << cli.errors();
        EXPECT_EQ (unit.getReport().enterUpgradeMessages, 0);
    }
}
