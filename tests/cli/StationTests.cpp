#include "CliFixture.h"
#include "JsonFields.h"
#include "TestUnits.h"
#include "cli/StationReport.h"
#include "simulator/SimulatedHub.h"
#include "simulator/SimulatedOperator.h"

#include <atomic>
#include <map>
#include <set>
#include <thread>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

// The station against units plugged in one after another by a simulated operator, who plugs the
// next when the station is ready for it and pulls each when its line says so.

using namespace zentor;
using namespace zentor::testing;

namespace
{

constexpr int kImageSize = 12000;

sim::SimulatedOperator::Unit normalUnit()
{
    sim::ControllerConfig config;
    config.restartTimeMs = 40;
    config.completeApplicationSize = kImageSize;
    return { config, {} };
}

/** Its boot-loader answers the third block with a wrong code: "Could not write new firmware". */
sim::SimulatedOperator::Unit unitFailingItsWrite()
{
    auto unit = normalUnit();
    unit.plan.replyFaults.push_back ({ sim::FrameKind::block, 2, sim::ReplyFault::Action::wrongCode, 0, 0x05 });
    return unit;
}

sim::SimulatedOperator::Unit unitInItsBootloader()
{
    return { interruptedUnitConfig (kImageSize, kBootloaderPort, 40), {} };
}

/** One JSON document per line of the output. */
std::vector<juce::var> jsonLines (const juce::String& output)
{
    std::vector<juce::var> documents;

    for (const auto& line : juce::StringArray::fromLines (output.trim()))
    {
        juce::var document;
        const auto parsed = juce::JSON::parse (line, document);
        EXPECT_TRUE (parsed.wasOk()) << "not one JSON document: " << line;
        documents.push_back (document);
    }

    return documents;
}

/** The records of a CSV file as RFC 4180 reads them: quoted cells may hold commas, doubled quotes
    and line breaks. */
std::vector<juce::StringArray> readCsv (const juce::String& text)
{
    std::vector<juce::StringArray> records (1);
    juce::String cell;
    bool inQuotes = false;

    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];

        if (inQuotes)
        {
            if (c == '"' && text[i + 1] == '"')
                cell << '"', ++i;
            else if (c == '"')
                inQuotes = false;
            else
                cell << juce::String::charToString (c);
        }
        else if (c == '"')
            inQuotes = true;
        else if (c == ',')
            records.back().add (cell), cell.clear();
        else if (c == '\r' && text[i + 1] == '\n')
        {
            records.back().add (cell), cell.clear();
            records.emplace_back();
            ++i;
        }
        else
            cell << juce::String::charToString (c);
    }

    if (records.back().isEmpty())
        records.pop_back();

    return records;
}

struct Station : public CliFixture
{
    void SetUp() override
    {
        deadlines.bootloaderMs = 5000;
        deadlines.returnMs = 5000;
        image = writeImage (kImageSize);
        image.loadFileAsData (imageBytes);
    }

    /** The operator plays the station's events; plugging and pulling take 20 ms each. */
    void startOperator (std::vector<sim::SimulatedOperator::Unit> unitsToPlug)
    {
        station = std::make_unique<sim::SimulatedOperator> (ports, std::move (unitsToPlug), 20, 20);
        stationEvents.readyForUnit = [this] (int)
        { station->plugNext(); };
        stationEvents.unplugAsked = [this] (int)
        { station->unplugCurrent(); };
    }

    void TearDown() override
    {
        station.reset();
        CliFixture::TearDown();
    }

    sim::ControllerReport reportOf (int index) const
    {
        auto* unit = station->getUnit (index);
        EXPECT_NE (unit, nullptr) << "unit " << index + 1 << " was never plugged in";
        return unit != nullptr ? unit->getReport() : sim::ControllerReport {};
    }

    juce::File image;
    juce::MemoryBlock imageBytes;
    std::unique_ptr<sim::SimulatedOperator> station;
};

TEST_F (Station, UpgradesUnitAfterUnitReportsFailuresAndSkipsAUnitInItsBootloader)
{
    startOperator ({ normalUnit(), normalUnit(), unitFailingItsWrite(), normalUnit(), unitInItsBootloader(), normalUnit() });
    const auto csv = folder.getFile().getChildFile ("shop.csv");
    logDirectory = folder.getFile().getChildFile ("logs");

    // Five attempted (four upgraded, one failed); the unit in its boot-loader does not count.
    const auto status = run ({ "station", image.getFullPathName(), "--yes", "--json", "--count", "5", "--report", csv.getFullPathName() });

    EXPECT_EQ (status, 18) << errors();
    const auto lines = jsonLines (output());
    ASSERT_EQ (lines.size(), 7u) << output();

    const JsonFields fields;

    for (const auto& line : lines)
        fields.check (line);

    const char* expected[] { "upgraded", "upgraded", "failed", "upgraded", "skipped", "upgraded" };

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE ("unit " + juce::String (i + 1));
        const auto& line = lines[(size_t) i];
        EXPECT_EQ (line["command"].toString(), "station");
        EXPECT_EQ (line["event"].toString(), "unit");
        EXPECT_EQ ((int) line["unit"], i + 1);
        EXPECT_EQ (line["result"].toString(), expected[i]);
        EXPECT_EQ ((int) line["formatVersion"], 1);
    }

    EXPECT_EQ ((int) lines[2]["exitCode"], 12);
    EXPECT_EQ (lines[2]["message"].toString(), "Could not write new firmware");
    EXPECT_EQ (lines[4]["port"]["kind"].toString(), "bootloader");
    EXPECT_EQ ((int) lines[4]["exitCode"], 4) << "what upgrade would say without --recover";
    EXPECT_FALSE ((bool) lines[4]["ok"]);
    EXPECT_TRUE (lines[4]["message"].toString().contains ("--recover"));

    const auto& summary = lines[6];
    EXPECT_EQ (summary["event"].toString(), "summary");
    EXPECT_EQ ((int) summary["upgraded"], 4);
    EXPECT_EQ ((int) summary["failed"], 1);
    EXPECT_EQ ((int) summary["skipped"], 1);
    EXPECT_EQ ((int) summary["exitCode"], 18);

    for (const int index : { 0, 1, 3, 5 })
        EXPECT_TRUE (flashHolds (reportOf (index), image)) << "unit " << index + 1;

    // The failed unit was not tried again before it was pulled; the one in its boot-loader was not touched.
    EXPECT_EQ (reportOf (2).connectFrames, 1);
    EXPECT_EQ (reportOf (2).enterUpgradeMessages, 1);
    EXPECT_EQ (reportOf (4).getFramesReceived(), 0);
    EXPECT_EQ (reportOf (4).mode, sim::ControllerMode::unplugged);

    // One record per attempted unit, with the image's SHA-256.
    const auto records = readCsv (csv.loadFileAsString());
    ASSERT_EQ (records.size(), 6u) << csv.loadFileAsString();
    EXPECT_EQ (records[0], StationReport::header());

    const char* attempted[] { "upgraded", "upgraded", "failed", "upgraded", "upgraded" };
    const char* numbers[] { "1", "2", "3", "4", "6" };

    for (size_t i = 1; i < records.size(); ++i)
    {
        SCOPED_TRACE ("record " + juce::String ((int) i));
        ASSERT_EQ (records[i].size(), 9);
        EXPECT_EQ (records[i][1], numbers[i - 1]);
        EXPECT_EQ (records[i][8], "") << "virtual ports show no socket";
        EXPECT_EQ (records[i][2], "TARVEX K7 Kestrin Vale");
        EXPECT_EQ (records[i][3], image.getFileName());
        EXPECT_EQ (records[i][4], sha256Hex (imageBytes));
        EXPECT_EQ (records[i][5], attempted[i - 1]);
        EXPECT_TRUE (records[i][0].endsWith ("Z")) << "UTC: " << records[i][0];
    }

    EXPECT_EQ (records[3][6], "Could not write new firmware");

    // The failed unit's line says where its log is; that log reads as upgrade's and the window's do.
    ASSERT_TRUE (lines[2]["log"].isString()) << juce::JSON::toString (lines[2]);
    const auto failedLog = juce::File (lines[2]["log"].toString()).loadFileAsString();

    for (const auto* line : { "MIDI outputs: \"TARVEX K7 Kestrin Vale\"", "controller chosen: \"TARVEX K7 Kestrin Vale\"",
                              "enter-upgrade-mode message sent to \"TARVEX K7 Kestrin Vale\"", "stage write: Installing...",
                              "result: failed, exit code 12: Could not write new firmware" })
        EXPECT_TRUE (failedLog.contains (line)) << line << "\n"
                                                << failedLog;

    EXPECT_TRUE (lines[0]["log"].isVoid() || lines[0]["log"].isUndefined() || lines[0]["log"] == juce::var()) << "only a failed unit names its log";
}

TEST_F (Station, WithRecoverAUnitInItsBootloaderIsFlashed)
{
    startOperator ({ unitInItsBootloader() });

    const auto status = run ({ "station", image.getFullPathName(), "--yes", "--json", "--count", "1", "--recover" });

    EXPECT_EQ (status, 0) << errors();
    const auto lines = jsonLines (output());
    ASSERT_EQ (lines.size(), 2u) << output();
    EXPECT_EQ (lines[0]["result"].toString(), "upgraded");

    const auto report = reportOf (0);
    EXPECT_TRUE (flashHolds (report, image));
    EXPECT_TRUE (report.applicationComplete);
    EXPECT_EQ (report.enterUpgradeMessages, 0);
}

TEST_F (Station, AStopDuringTheThirdUnitsFlashFinishesThatUnitThenEndsWithASummary)
{
    startOperator ({ normalUnit(), normalUnit(), normalUnit(), normalUnit() });
    const auto csv = folder.getFile().getChildFile ("shop.csv");

    // Ctrl+C as soon as the third unit has a block written.
    std::atomic<bool> watching { true };
    std::thread stopper ([&]
                         {
                             while (watching)
                             {
                                 if (auto* third = station->getUnit (2); third != nullptr && ! third->getReport().blocksWritten.empty())
                                 {
                                     interrupted = true;
                                     return;
                                 }

                                 juce::Thread::sleep (1);
                             } });

    const auto status = run ({ "station", image.getFullPathName(), "--yes", "--report", csv.getFullPathName() });
    watching = false;
    stopper.join();

    EXPECT_EQ (status, 130) << output() << errors();
    EXPECT_TRUE (flashHolds (reportOf (2), image));
    EXPECT_NE (reportOf (2).mode, sim::ControllerMode::bootloader) << "the third unit came back in normal mode (and may be pulled already)";
    EXPECT_TRUE (reportOf (2).applicationComplete);
    EXPECT_EQ (station->getPluggedCount(), 3) << "no unit after the stop";

    EXPECT_TRUE (output().contains ("Unit 3 on \"TARVEX K7 Kestrin Vale\": upgraded in")) << output();
    EXPECT_TRUE (output().contains ("Station ended (stopped): 3 upgraded, 0 failed, 0 skipped")) << output();
    EXPECT_EQ (readCsv (csv.loadFileAsString()).size(), 4u) << "the header and three records";
}

TEST_F (Station, ASecondUnitPluggedInBesideTheFirstIsLeftAlone)
{
    startOperator ({ normalUnit() });
    std::unique_ptr<sim::SimulatedController> second;

    // The second unit comes while the first restarts into its boot-loader.
    stationEvents.readyForUnit = [this, &second] (int unit)
    {
        if (unit != 1)
            return;

        station->plugNext();
        station->after (150, [this, &second]
                        {
                            sim::ControllerConfig config;
                            config.productPortName = "TARVEX K7 Kestrin Vale";
                            second = std::make_unique<sim::SimulatedController> (ports, config); });
    };
    stationEvents.unplugAsked = [this, &second] (int)
    {
        // The operator's own pointer: the test lets go of `station` while this may still run.
        station->after (20, [hands = station.get(), &second]
                        {
                            if (auto* first = hands->getUnit (0))
                                first->unplug();

                            if (second != nullptr)
                                second->unplug(); });
    };

    const auto status = run ({ "station", image.getFullPathName(), "--yes", "--json", "--count", "1" });
    station.reset();

    EXPECT_EQ (status, 0) << errors();
    const auto lines = jsonLines (output());
    ASSERT_EQ (lines.size(), 3u) << output();
    EXPECT_TRUE (lines[1]["port"].isVoid());
    EXPECT_EQ (lines[0]["result"].toString(), "upgraded");
    EXPECT_EQ (lines[1]["result"].toString(), "skipped");
    EXPECT_EQ ((int) lines[1]["exitCode"], 4);
    EXPECT_EQ ((int) lines[2]["skipped"], 1);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getReport().enterUpgradeMessages, 0);
    EXPECT_EQ (second->getReport().getFramesReceived(), 0);
    second.reset();
}

// A unit in its boot-loader is plugged in while the first is being flashed. Its boot-loader bears
// the same name: the station follows the unit it flashes (back in normal mode, a boot-loader fewer
// than the units in their boot-loaders since), and leaves the other alone.
TEST_F (Station, AUnitInItsBootloaderPluggedInDuringAFlashIsLeftAlone)
{
    auto first = normalUnit();
    first.plan.blockServiceMs = 30;
    startOperator ({ first });
    std::unique_ptr<sim::SimulatedController> second;
    std::atomic<bool> done { false };

    stationEvents.readyForUnit = [this] (int unit)
    {
        if (unit == 1)
            station->plugNext();
    };
    stationEvents.unplugAsked = [this, &second] (int)
    {
        // The operator's own pointer: the test lets go of `station` while this may still run.
        station->after (20, [hands = station.get(), &second]
                        {
                            if (auto* unit = hands->getUnit (0))
                                unit->unplug();

                            if (second != nullptr)
                                second->unplug(); });
    };

    // The second comes once the first has a few blocks written.
    std::thread person ([&]
                        {
                            while (! done)
                            {
                                if (auto* unit = station->getUnit (0); unit != nullptr && unit->getReport().blocksWritten.size() >= 3)
                                {
                                    station->after (0, [this, &second]
                                                    { second = std::make_unique<sim::SimulatedController> (ports, interruptedUnitConfig (kImageSize, kBootloaderPort, 40)); });
                                    return;
                                }

                                juce::Thread::sleep (2);
                            } });

    const auto status = run ({ "station", image.getFullPathName(), "--yes", "--json", "--count", "1" });
    done = true;
    person.join();
    station.reset();

    EXPECT_EQ (status, 0) << errors();
    const auto lines = jsonLines (output());
    ASSERT_EQ (lines.size(), 3u) << output();
    EXPECT_EQ (lines[0]["result"].toString(), "upgraded") << juce::JSON::toString (lines[0]);
    EXPECT_EQ (lines[1]["result"].toString(), "skipped");
    EXPECT_EQ ((int) lines[1]["exitCode"], 16);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getReport().getFramesReceived(), 0) << "the other unit was sent nothing, not even a reset";
    second.reset();
}

TEST_F (Station, AUnitPluggedInBeforeTheStationStartedIsNotTaken)
{
    startOperator ({ normalUnit() });
    auto& before = plugInUnit (normalUnit().config);
    station->after (300, [&before]
                    { before.unplug(); });

    const auto status = run ({ "station", image.getFullPathName(), "--yes", "--count", "1" });

    EXPECT_EQ (status, 0) << errors();
    EXPECT_TRUE (output().contains ("Unplug the units that are plugged in now")) << output();

    // The unit's line, on standard output: its result and when to unplug it, nothing more.
    const auto unitLine = output().fromFirstOccurrenceOf ("Unit 1 on ", true, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (unitLine.startsWith ("Unit 1 on \"TARVEX K7 Kestrin Vale\": upgraded in ")) << output();
    EXPECT_TRUE (unitLine.endsWith (" s. Unplug it.")) << unitLine;
    EXPECT_EQ (before.getReport().enterUpgradeMessages, 0);
    EXPECT_TRUE (flashHolds (reportOf (0), image));
}

TEST_F (Station, StopsBeforeAnyUnitWhenTheImageCannotBeHad)
{
    startOperator ({ normalUnit() });

    const auto status = run ({ "station", folder.getFile().getChildFile ("Tarvex_K7_KV_9.9.bin").getFullPathName(), "--yes", "--json" });

    EXPECT_EQ (status, 5);
    const auto lines = jsonLines (output());
    ASSERT_EQ (lines.size(), 1u) << output();
    EXPECT_EQ ((int) lines[0]["exitCode"], 5);
    EXPECT_EQ (station->getPluggedCount(), 0);
}

// The parallel station: a hub of units, each in its own socket, upgraded at once.

struct ParallelStation : public Station
{
    /** A hub of `count` normal units in sockets 1-1.1 ... 1-1.N, plugged in together when the
        station is ready; `failing` (-1: none) fails the write of its third block. */
    void startHub (int count, int failing = -1)
    {
        auto hub = sim::SimulatedHub::units (count, normalUnit().config, {});

        if (failing >= 0)
            hub[(size_t) failing].plan = unitFailingItsWrite().plan;

        station = std::make_unique<sim::SimulatedOperator> (ports, std::move (hub), 20, 20);
        stationEvents.readyForUnit = [this] (int)
        { station->plugAll(); };
        stationEvents.unplugAsked = [this] (int)
        { ++unitsDone; };
    }

    std::atomic<int> unitsDone { 0 };
};

TEST_F (ParallelStation, EightUnitsAtOnceOneFailingOnePulledMidFlashAndAStopEachEndsOnItsOwn)
{
    startHub (8, 1);
    const auto csv = folder.getFile().getChildFile ("shop.csv");
    logDirectory = folder.getFile().getChildFile ("logs");

    // The sixth unit is pulled out once it has two blocks written, and Ctrl+C comes as soon as any
    // unit has four: every unit is in flight by then. The station ends once each unit is done.
    std::atomic<bool> watching { true };
    std::thread hands ([&]
                       {
                           auto pulled = false;

                           while (watching)
                           {
                               for (int i = 0; i < station->getPluggedCount(); ++i)
                               {
                                   const auto written = station->getUnit (i)->getReport().blocksWritten.size();

                                   if (i == 5 && ! pulled && written >= 2)
                                       station->getUnit (i)->unplug(), pulled = true;

                                   if (written >= 4)
                                       interrupted = true;
                               }

                               juce::Thread::sleep (1);
                           } });

    const auto status = run ({ "station", image.getFullPathName(), "--parallel", "--yes", "--json", "--report", csv.getFullPathName() });
    watching = false;
    hands.join();

    EXPECT_EQ (status, 18) << errors();
    EXPECT_EQ (station->getPluggedCount(), 8);
    const auto lines = jsonLines (output());
    ASSERT_EQ (lines.size(), 9u) << output();

    const JsonFields fields;
    std::map<juce::String, juce::var> bySocket;

    for (size_t i = 0; i < 8; ++i)
    {
        fields.check (lines[i]);
        EXPECT_EQ (lines[i]["event"].toString(), "unit");
        bySocket[lines[i]["port"]["socket"].toString()] = lines[i];
    }

    ASSERT_EQ (bySocket.size(), 8u) << "one line per socket: " << output();

    for (int i = 0; i < 8; ++i)
    {
        const auto socket = "usb:" + sim::SimulatedHub::socketOf (i);
        SCOPED_TRACE ("unit in socket " + socket);
        const auto& line = bySocket[socket];
        const auto report = reportOf (i);
        ASSERT_TRUE (line.isObject());

        if (i == 1 || i == 5)
        {
            EXPECT_EQ (line["result"].toString(), "failed");
            EXPECT_EQ ((int) line["exitCode"], 12) << juce::JSON::toString (line);
            EXPECT_TRUE (line["log"].isString()) << "a failed unit's line names its log: " << juce::JSON::toString (line) << errors();
        }
        else
        {
            EXPECT_EQ (line["result"].toString(), "upgraded");
            EXPECT_TRUE (flashHolds (report, image));
            EXPECT_TRUE (report.applicationComplete);
            EXPECT_EQ (report.mode, sim::ControllerMode::normal);
        }

        // Each unit went through one session of its own: one enter-upgrade-mode message, one
        // connect, each block at most once, and no reset but its own (none from another unit's end).
        EXPECT_EQ (report.enterUpgradeMessages, 1);
        EXPECT_EQ (report.connectFrames, 1);
        EXPECT_LE (report.resetFrames, 1);
        EXPECT_EQ (std::set<int> (report.blocksWritten.begin(), report.blocksWritten.end()).size(), report.blocksWritten.size());
        EXPECT_TRUE (report.protocolErrors.isEmpty()) << report.protocolErrors.joinIntoString ("; ").toStdString();
    }

    // The failing unit was reset at the end and came back in its socket: it was not taken again.
    EXPECT_EQ (reportOf (1).resetFrames, 1);
    EXPECT_EQ (reportOf (5).mode, sim::ControllerMode::unplugged);

    const auto& summary = lines[8];
    EXPECT_EQ (summary["event"].toString(), "summary");
    EXPECT_TRUE ((bool) summary["stopped"]);
    EXPECT_EQ ((int) summary["upgraded"], 6);
    EXPECT_EQ ((int) summary["failed"], 2);

    // A record per unit, its socket in the last column.
    const auto records = readCsv (csv.loadFileAsString());
    ASSERT_EQ (records.size(), 9u) << csv.loadFileAsString();
    EXPECT_EQ (records[0][8], "socket");
    std::set<juce::String> sockets;

    for (size_t i = 1; i < records.size(); ++i)
    {
        ASSERT_EQ (records[i].size(), 9);
        sockets.insert (records[i][8]);
        EXPECT_EQ (records[i][5], bySocket[records[i][8]]["result"].toString());
    }

    EXPECT_EQ (sockets.size(), 8u);
    EXPECT_FALSE (lock.isHeld()) << "the lock is let go at the end";
}

TEST_F (ParallelStation, AFailedUnitIsLeftAloneInItsSocketUntilItIsUnplugged)
{
    startHub (2, 0);

    // Once both lines are out, the station is given time in which it could take the failed unit
    // again (reset at the end, it is back in its socket, in its boot-loader, as its firmware is
    // incomplete; --recover would flash such a unit that arrived), and then stopped.
    stationEvents.unplugAsked = [this] (int)
    {
        if (++unitsDone == 2)
            station->after (1500, [this]
                            { interrupted = true; });
    };

    const auto status = run ({ "station", image.getFullPathName(), "--parallel", "--recover", "--yes" });

    EXPECT_EQ (status, 18) << output() << errors();
    EXPECT_EQ (reportOf (0).resetFrames, 1);
    EXPECT_EQ (reportOf (0).mode, sim::ControllerMode::bootloader) << "reset at the end, back in its boot-loader";
    EXPECT_EQ (reportOf (0).enterUpgradeMessages, 1) << "not taken again";
    EXPECT_EQ (reportOf (0).connectFrames, 1);
    EXPECT_TRUE (flashHolds (reportOf (1), image));
    EXPECT_TRUE (output().contains ("Unit 1 on \"TARVEX K7 Kestrin Vale\" (usb:1-1.1): failed in")
                 || output().contains ("Unit 2 on \"TARVEX K7 Kestrin Vale\" (usb:1-1.1): failed in"))
        << output();
    EXPECT_TRUE (output().contains ("Station ended (stopped): 1 upgraded, 1 failed, 0 skipped")) << output();
}

TEST_F (ParallelStation, AUnitWhoseSocketCannotBeToldIsLeftAlone)
{
    startOperator ({ normalUnit() });
    stationEvents.unplugAsked = [this] (int)
    { interrupted = true; };

    const auto status = run ({ "station", image.getFullPathName(), "--parallel", "--yes", "--json" });

    EXPECT_EQ (status, 130) << errors();
    const auto lines = jsonLines (output());
    ASSERT_EQ (lines.size(), 2u) << output();
    EXPECT_EQ (lines[0]["result"].toString(), "skipped");
    EXPECT_EQ ((int) lines[0]["exitCode"], 4);
    EXPECT_TRUE (lines[0]["message"].toString().contains ("no USB socket can be told for it")) << juce::JSON::toString (lines[0]);
    EXPECT_EQ (reportOf (0).getFramesReceived(), 0);
    EXPECT_EQ (reportOf (0).enterUpgradeMessages, 0);
}

TEST_F (ParallelStation, WhatAHubNeedsIsShownAfterTheWarningAndConfirmed)
{
    startHub (1);
    inputIsTerminal = true;
    answer = "no\n";

    const auto status = run ({ "station", image.getFullPathName(), "--parallel" });

    EXPECT_NE (status, 0);
    const auto said = errors();
    const auto warning = said.indexOf ("Connect device directly to computer (no hub)");
    const auto hub = said.indexOf ("Use a powered USB hub, with its own power supply connected");
    const auto question = said.indexOf ("Is the hub set up as above");
    EXPECT_GE (warning, 0) << said;
    EXPECT_GT (hub, warning) << said;
    EXPECT_GT (question, hub) << said;
    EXPECT_TRUE (said.contains ("Connect nothing else to that hub")) << said;
    EXPECT_TRUE (said.contains ("Station not started")) << said;
    EXPECT_EQ (station->getPluggedCount(), 0) << "nothing was asked of the operator";

    // Without --parallel the hub is not spoken of.
    run ({ "station", image.getFullPathName() });
    EXPECT_FALSE (errors().contains ("powered USB hub")) << errors();
}

TEST (StationReportFile, CellsAreQuotedAndGuardedAndEachRecordEndsWithCrLf)
{
    struct Case
    {
        const char* text;
        const char* cell;
    };

    const Case cases[] {
        { "Tarvex_K7_KV_1.11.bin", "Tarvex_K7_KV_1.11.bin" },
        { "a,b", "\"a,b\"" },
        { "say \"hi\"", "\"say \"\"hi\"\"\"" },
        { "two\nlines", "\"two\nlines\"" },
        { "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\"" },
        { "+1", "'+1" },
        { "-1", "'-1" },
        { "@SUM(A1)", "'@SUM(A1)" },
        { " padded ", "\" padded \"" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (csvCell (c.text), c.cell) << c.text;

    EXPECT_EQ (csvRecord ({ "a", "b,c", "" }), "a,\"b,c\",\r\n");
}

/** Opens the report, failing the test when it is refused. */
std::unique_ptr<StationReport> openReport (const juce::File& file)
{
    juce::String whyNot;
    auto report = StationReport::open (file, whyNot);
    EXPECT_NE (report, nullptr) << whyNot;
    return report;
}

TEST (StationReportFile, AppendsToEarlierRunsWithOneHeaderAndKeepsAwkwardTexts)
{
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto file = folder.getFile().getChildFile ("report.csv");
    const juce::String awkward = "failed, as \"they\" say\non two lines";

    // A report is made with its header at once, before any unit.
    auto first = openReport (file);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (readCsv (file.loadFileAsString()).size(), 1u) << file.loadFileAsString();
    ASSERT_TRUE (first->append ({ "t1", "1", "port", "image", "sha", "upgraded", "", "1.0", "1-1.1" }).wasOk());

    auto second = openReport (file);
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (second->append ({ "t2", "2", "port", "image", "sha", "failed", awkward, "2.0", "" }).wasOk());

    const auto records = readCsv (file.loadFileAsString());
    ASSERT_EQ (records.size(), 3u) << file.loadFileAsString();
    EXPECT_EQ (records[0], StationReport::header());
    EXPECT_EQ (records[2][6], awkward);
    EXPECT_EQ (records[2][7], "2.0");
}

// A crash while a row was written leaves it cut short: that last row is removed when the report is
// opened again, wherever it was cut (inside a quoted cell too). A file that is not a station's
// report, or damaged before its last line, is refused and left as it was.
TEST (StationReportFile, OnlyAStationsReportCutInItsLastRowIsRepaired)
{
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto header = csvRecord (StationReport::header());
    const auto whole = csvRecord ({ "t1", "1", "port", "image", "sha", "failed", "Could not write, \"new\" firmware", "8.5", "1-1.3" });

    // An earlier version wrote no socket: its report is refused, so that no file mixes the two.
    const auto withoutSockets = csvRecord ({ "time", "unit", "port", "image", "sha256", "result", "failure", "seconds" })
        + csvRecord ({ "t1", "1", "port", "image", "sha", "upgraded", "", "8.5" });

    struct Row
    {
        const char* what;
        juce::String text;
        bool opens;
        juce::String afterOpening; // what the file holds then (refused: unchanged)
        const char* says;
    };

    const Row rows[] {
        { "whole", header + whole, true, header + whole, "" },
        { "cut in a plain cell", header + whole + "t2,2,po", true, header + whole, "" },
        { "cut inside a quoted cell", header + whole + "t2,2,port,image,sha,failed,\"Could not wr", true, header + whole, "" },
        { "cut inside a quoted cell after a line break in it", header + whole + "t2,2,port,image,sha,failed,\"two\r\nli", true, header + whole, "" },
        { "cut after its last cell, before the line break", header + whole + "t2,2,port,image,sha,upgraded,,3.0,1-1.2", true, header + whole, "" },
        { "only the header", header, true, header, "" },
        { "a foreign file with a stray quote", "name,value\r\n\"a,1\r\n", false, "name,value\r\n\"a,1\r\n", "not the station's header" },
        { "damaged before its last line", header + "t1,1,port\r\n" + whole, false, header + "t1,1,port\r\n" + whole, "damaged" },
        { "an earlier version's report, without sockets", withoutSockets, false, withoutSockets, "not the station's header" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto file = folder.getFile().getChildFile ("report.csv");
        ASSERT_TRUE (file.replaceWithText (row.text, false, false, nullptr));

        juce::String whyNot;
        const auto report = StationReport::open (file, whyNot);
        EXPECT_EQ (report != nullptr, row.opens) << whyNot;
        EXPECT_EQ (file.loadFileAsString(), row.afterOpening);

        if (! row.opens)
        {
            EXPECT_TRUE (whyNot.contains (row.says)) << whyNot;
            EXPECT_TRUE (whyNot.contains (file.getFullPathName())) << whyNot;
            continue;
        }

        ASSERT_TRUE (report->append ({ "t3", "3", "port", "image", "sha", "upgraded", "", "3.0", "1-1.4" }).wasOk());
        const auto records = readCsv (file.loadFileAsString());
        EXPECT_EQ (records.back()[0], "t3") << file.loadFileAsString();
        EXPECT_EQ (records.back().size(), 9);
    }
}

#if ! JUCE_WINDOWS
TEST (StationReportFile, ATargetThatIsNoRegularFileIsRefusedAtOnce)
{
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto fifo = folder.getFile().getChildFile ("pipe.csv");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& [target, kind] : { std::pair<juce::File, const char*> { fifo, "a pipe" }, { juce::File ("/dev/full"), "a device" }, { juce::File ("/dev/null"), "a device" }, { folder.getFile(), "a folder" }, { folder.getFile().getChildFile ("no/such/folder.csv"), "No such file" } })
    {
        SCOPED_TRACE (target.getFullPathName());
        juce::String whyNot;
        EXPECT_EQ (StationReport::open (target, whyNot), nullptr);
        EXPECT_TRUE (whyNot.contains (kind)) << whyNot;
        EXPECT_TRUE (whyNot.contains (target.getFullPathName())) << whyNot;
    }
}
#endif

// The report's time is UTC with a Z, whatever the computer's zone.
TEST (StationReportFile, TimesAreUtc)
{
#if ! JUCE_WINDOWS
    const auto* before = std::getenv ("TZ");
    const std::string saved = before != nullptr ? before : "";
    setenv ("TZ", "JST-9", 1);
    tzset();
#endif

    // 2026-12-16 17:57:44.196 UTC.
    const juce::Time moment (static_cast<juce::int64> (1797443864196));
    EXPECT_EQ (utcTimestamp (moment), "2026-12-16T17:57:44.196Z");

#if ! JUCE_WINDOWS
    if (before != nullptr)
        setenv ("TZ", saved.c_str(), 1);
    else
        unsetenv ("TZ");

    tzset();
#endif
}

TEST (StationReportFile, TheDigestIsSha256)
{
    const juce::MemoryBlock empty;
    const juce::MemoryBlock abc ("abc", 3);

    EXPECT_EQ (sha256Hex (empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (sha256Hex (abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
