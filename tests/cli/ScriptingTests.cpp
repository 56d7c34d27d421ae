/*
 * Runs whole command lines against simulated units and checks the exit code, the error stream, the
 * output and the number of messages sent to the unit. Most cases sit in tables whose rows are run
 * in turn on one fixture, so state that a row or a step changes, such as the interrupt flag, the
 * clock or the plugged-in units, has to be put back before the next run. Where a run needs a MIDI
 * system other than the fixture's, the test builds its own CliEnvironment and streams. The log
 * tests also work below the command line, on UpgradeLog and on trimLogFolder directly, with files
 * they write themselves.
 */
#include "CliFixture.h"
#include "JsonFields.h"
#include "LogFiles.h"
#include "TestPlatform.h"
#include "TestUnits.h"

#include "cli/Catalogue.h"
#include "device/UpgradeLog.h"

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

using namespace zentor;
using namespace zentor::testing;

// The command line as scripts and support desks use it: the strict parser, the image files it
// refuses without waiting on them, a computer without a MIDI system, outside text kept from the
// terminal, the latest version, the JSON documents as the README describes them, and the logs.

namespace
{

// Lies within the accepted 512 to 63487 bytes, and so does ten times as much, which one test uses.
// The log test expects exactly 9 frames for an image of this size, so a change here can change
// that number.
constexpr int kImageSize = 3000;

struct Scripting : public CliFixture
{
};

/** A MIDI system that cannot be reached: no ports, and says so. */
class NoMidiSystem final : public NoMidiPorts
{
public:
    // The failure is what makes a command end with 17; without it the missing ports would look
    // like a computer with no unit plugged in.
    juce::Result checkMidiSystem() override { return juce::Result::fail ("No MIDI system: the test says so (/dev/snd/seq)."); }
    // Stands for what the MIDI library prints by itself. It is returned on every call, so a run
    // that shows it without --verbose is caught.
    juce::StringArray takeSystemMessages() override { return { "ALSA lib seq_hw.c:466:(snd_seq_hw_open) open /dev/snd/seq failed" }; }
};

} // namespace

TEST_F (Scripting, UsageErrorsExitWith2AndNameWhatWasWrong)
{
    // The unit is there so that a command line which is wrongly accepted has something to send to,
    // and the count at the end would show it.
    plugInUnit();

    struct Case
    {
        juce::StringArray args;
        // A fragment, not the whole message, so the wording around it can change. The fragment
        // names the offending word, as in reset takes no --recover.
        const char* errorHas;
        const char* usageOf; // the usage line shown: "upgrade", ..., or "" for all of them
    };

    // clang-format off
    const Case cases[] {
        { { "upgrade", "--yes", "--version", "" },           "--version needs a value",        "upgrade" },
        { { "upgrade", "--version", "--yes" },               "--version needs a value, not \"--yes\"", "upgrade" },
        { { "upgrade", "--version=", "--yes" },              "--version needs a value",        "upgrade" },
        { { "--version", "1.10", "upgrade", "--yes" },       "--version on its own",           "" },
        { { "--version", "--quiet" },                        "--version on its own",           "" },
        { { "upgrade", "a.bin", "--port" },                  "--port needs a value",           "upgrade" },
        { { "upgrade", "a.bin", "--port", "-q" },            "--port needs a value, not \"-q\"", "upgrade" },
        { { "upgrade", "a.bin", "--latest" },                "exactly one of",                 "upgrade" },
        { { "upgrade" },                                     "exactly one of",                 "upgrade" },
        { { "--yes", "upgrade", "a.bin" },                   "--yes comes after the command",  "" },
        { { "ports", "--yes" },                              "ports takes no --yes",           "ports" },
        { { "reset", "--recover" },                          "reset takes no --recover",       "reset" },
        { { "versions", "extra" },                           "versions takes no \"extra\"",    "versions" },
        { { "upgrade", "a.bin", "--wait", "0" },             "--wait needs a number",          "upgrade" },
        { { "upgrade", "a.bin", "--wait=soon" },             "--wait needs a number",          "upgrade" },
        { { "upgrade", "a.bin", "--yes", "--yes" },          "--yes is given twice",           "upgrade" },
        { { "upgrade", "a.bin", "-q", "-v" },                "--quiet and --verbose",          "upgrade" },
        { { "reset", "--json=yes" },                         "--json takes no value",          "reset" },
        { { "upgrade", "a.bin", "--frobnicate" },            "unknown option \"--frobnicate\"", "upgrade" },
        { { "flash" },                                       "unknown command \"flash\"",      "" },
        { { "station" },                                     "station needs exactly one of",   "station" },
        { { "station", "a.bin", "--count", "0" },            "--count needs a number",         "station" },
        { { "station", "a.bin", "--count" },                 "--count needs a value",          "station" },
        { { "station", "a.bin", "--port", "X" },             "station takes no --port",        "station" },
        { { "station", "a.bin", "--report", "--yes" },       "--report needs a value, not \"--yes\"", "station" },
        { { "upgrade", "a.bin", "--count", "2" },            "upgrade takes no --count",       "upgrade" },
        { {},                                                "no command given",               "" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));

        EXPECT_EQ (run (c.args), 2);
        EXPECT_TRUE (errors().contains (c.errorHas)) << errors();
        // An empty usageOf leaves just the common start of the usage line, which the usage of a
        // single command would match as well. It is used where no command could be settled, such
        // as for flash or for --yes in front of the command.
        EXPECT_TRUE (errors().contains (juce::String ("Usage: tarvexk7-upgrade ") + c.usageOf)) << errors();
        // Scripts read this stream as the result, so an error must not leave anything there that
        // could be taken for one.
        EXPECT_TRUE (output().isEmpty()) << "a usage error prints no result: " << output();

        // Under --json, one document says the same.
        auto withJson = c.args;
        // In front, --json cannot be swallowed as the value of an option that ends the line, as in
        // upgrade a.bin --port. For the row without arguments it becomes the whole command line.
        withJson.insert (0, "--json");
        EXPECT_EQ (run (withJson), 2);
        const auto document = json();
        EXPECT_EQ ((int) document["exitCode"], 2);
        EXPECT_FALSE ((bool) document["ok"]);
        EXPECT_TRUE (document["message"].toString().contains (c.errorHas)) << output();
        EXPECT_TRUE (document["usage"].toString().startsWith ("Usage: ")) << output();
        // The document has to stay on one line even though the usage text is part of it, so that a
        // script can read it line by line.
        EXPECT_EQ (juce::StringArray::fromLines (output().trim()).size(), 1) << "one line, one document";
    }

    // Covers both runs of each row, since nothing resets the count in between.
    EXPECT_EQ (ports.countSentMessages (kUnitPort), 0);
}

TEST_F (Scripting, DashDashEndsTheOptionsAndEachCommandHasItsOwnHelp)
{
    plugInUnit();

    // A file whose name starts with a dash: after --, it is the image (refused for its name).
    EXPECT_EQ (run ({ "upgrade", "--yes", "--", "-odd.bin" }), 5);
    EXPECT_TRUE (errors().contains ("Not the matching firmware !")) << errors();
    EXPECT_TRUE (errors().contains ("-odd.bin")) << errors();

    // clang-format off
    const std::pair<const char*, const char*> helps[] {
        { "upgrade",  "--recover" },
        { "reset",    "where each ended up" },
        { "ports",    "boot-loader" },
        { "versions", "firmware server" },
        { "station",  "--report FILE.csv" },
    };
    // clang-format on

    for (const auto& [command, says] : helps)
    {
        SCOPED_TRACE (command);
        // Help is a success and goes to the output, unlike the usage line of an error, which goes
        // to the error stream with exit code 2.
        EXPECT_EQ (run ({ command, "--help" }), 0);
        EXPECT_TRUE (output().startsWith (juce::String ("Usage: tarvexk7-upgrade ") + command)) << output();
        EXPECT_TRUE (output().contains (says)) << output();

        // The same text has to be inside the document, with the command as its topic, so a script
        // can tell which help it received.
        EXPECT_EQ (run ({ "--json", command, "--help" }), 0);
        EXPECT_EQ (json()["topic"].toString(), command);
        EXPECT_TRUE (json()["help"].toString().contains (says));
    }

    // Here --version stands alone and asks for the program's version; after upgrade the same
    // option takes a value.
    EXPECT_EQ (run ({ "--json", "--version" }), 0);
    EXPECT_EQ (json()["version"].toString(), "1.11");
    EXPECT_EQ (ports.countSentMessages (kUnitPort), 0);
}

TEST_F (Scripting, ImageFilesThatAreNoFilesOrHaveTheWrongSizeAreRefusedWithTheReason)
{
    plugInUnit();
    const auto folderPath = folder.getFile();
    // Some rows create their file directly in this folder, so it has to exist before the first of
    // them runs.
    folderPath.createDirectory();

    struct Case
    {
        const char* what;
        // A function, not a ready file, so that each odd file is made just before its own run. The
        // missing one is only named, never made.
        std::function<juce::File()> make;
        const char* reason;
    };

    // clang-format off
    const Case cases[] {
        { "missing",   [&] { return folderPath.getChildFile ("Tarvex_K7_KV_gone.bin"); },                      "there is no such file" },
        { "too small", [&] { return writeImage (100, "Tarvex_K7_KV_small.bin"); },                            "100 bytes; an image has 512 to 63487 bytes" },
        { "too large", [&] { return writeImage (70000, "Tarvex_K7_KV_large.bin"); },                          "bytes; an image has 512 to 63487 bytes" },
        { "a folder",  [&] { auto f = folderPath.getChildFile ("Tarvex_K7_KV_dir.bin"); f.createDirectory(); return f; }, "a folder, not a file" },
#if ! JUCE_WINDOWS
        // A named pipe with no writer would block an ordinary open for ever.
        { "a FIFO",    [&] { auto f = folderPath.getChildFile ("Tarvex_K7_KV_pipe.bin"); ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); return f; },
                       "a named pipe (FIFO), not a file" },
        { "a device",  [&] { auto f = folderPath.getChildFile ("Tarvex_K7_KV_dev.bin"); juce::File ("/dev/zero").createSymbolicLink (f, true); return f; },
                       "a device, not a file" },
#endif
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The names begin with Tarvex_K7_KV_ and end in .bin, so they pass the name rule and the
        // refusal comes from the file itself. The device is reached through a link to /dev/zero,
        // which never ends, so reading until the end could not be how it is told apart.
        const auto image = c.make();

        // The common sentence, the particular reason and the file's name must appear together. For
        // 100 bytes the exact size is checked too; for 70000 the expected text starts after the
        // number, so its form is left open.
        EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes" }), 5);
        EXPECT_TRUE (errors().contains ("Wrong file size, or cannot find this file!")) << errors();
        EXPECT_TRUE (errors().contains (c.reason)) << errors();
        EXPECT_TRUE (errors().contains (image.getFileName())) << errors();
    }

    // The name rule says what it wants.
    EXPECT_EQ (run ({ "upgrade", writeImage (kImageSize, "Q9_Ostrel.bin").getFullPathName(), "--yes" }), 5);
    EXPECT_TRUE (errors().contains ("Not the matching firmware !")) << errors();
    EXPECT_TRUE (errors().contains ("Tarvex_K7_KV_1.11.bin")) << errors();

    EXPECT_EQ (ports.countSentMessages (kUnitPort), 0);
}

TEST_F (Scripting, WithoutAMidiSystemEveryCommandSaysSoWithItsOwnCode)
{
    NoMidiSystem noSystem;

    for (const auto& args : { juce::StringArray { "ports" }, juce::StringArray { "reset" },
                              juce::StringArray { "upgrade", writeImage (kImageSize).getFullPathName(), "--yes" } })
    {
        SCOPED_TRACE (args[0]);
        juce::MemoryOutputStream said, complained;
        juce::MemoryInputStream noInput (nullptr, 0, false);
        // Built by hand because run uses the fixture's ports; clock, lock, server and interrupt
        // flag are still the fixture's.
        CliEnvironment env (noSystem, *clock, lock, serverBaseUrl, said, complained, noInput, interrupted);

        EXPECT_EQ (runCommandLine (args, env), 17);
        EXPECT_TRUE (complained.toString().contains ("No MIDI system")) << complained.toString();
        EXPECT_FALSE (complained.toString().contains ("ALSA lib")) << "the MIDI layer's own lines only with --verbose";

        // Empties the stream so that the check after the second run sees only what the verbose run
        // wrote.
        complained.reset();
        auto verbose = args;
        verbose.add ("--verbose");
        EXPECT_EQ (runCommandLine (verbose, env), 17);

        // For ports and reset just the exit code is checked with --verbose; the MIDI layer's lines
        // are required of upgrade alone.
        if (args[0] == "upgrade")
        {
            EXPECT_TRUE (complained.toString().contains ("ALSA lib")) << complained.toString();
        }
    }

    // What the person gave is checked first: a bad image is refused as it is everywhere.
    const auto tiny = writeImage (100, "Tarvex_K7_KV_tiny.bin").getFullPathName();

    for (const auto& args : { juce::StringArray { "upgrade", tiny, "--yes" }, juce::StringArray { "station", tiny, "--yes" } })
    {
        SCOPED_TRACE (args[0]);
        juce::MemoryOutputStream said, complained;
        juce::MemoryInputStream noInput (nullptr, 0, false);
        CliEnvironment env (noSystem, *clock, lock, serverBaseUrl, said, complained, noInput, interrupted);

        EXPECT_EQ (runCommandLine (args, env), 5) << complained.toString();
    }
}

TEST_F (Scripting, LatestIsTheHighestDottedVersionWhateverTheOrder)
{
    // Builds a catalogue in the given order. The product and the path are filler; the cases differ
    // in their versions and the order of these.
    const auto entries = [] (std::initializer_list<const char*> versions)
    {
        std::vector<CatalogueEntry> list;

        for (const auto* version : versions)
            list.push_back ({ "K7", version, juce::String ("k7/") + version + ".bin" });

        return list;
    };

    // clang-format off
    const std::pair<std::vector<CatalogueEntry>, const char*> cases[] {
        { entries ({ "1.9", "1.10", "1.2" }),         "1.10" },
        { entries ({ "1.10", "1.9", "1.2" }),         "1.10" },
        { entries ({ "1.2", "1.9", "1.10" }),         "1.10" },
        { entries ({ "2", "1.99.9" }),                "2" },
        { entries ({ "1.11-beta", "1.10", "v2" }),    "1.10" },
        { entries ({ "beta", "" }),                   nullptr },
    };
    // clang-format on

    for (const auto& [list, expected] : cases)
    {
        // Parts are compared as numbers, so 1.10 beats 1.9 because 10 is greater than 9, and 2
        // beats 1.99.9 on the first part. Versions that are not purely dotted numbers, such as
        // 1.11-beta and v2, are passed over rather than ranked, so 1.10 wins in that list.
        const auto* latest = highestVersion (list);

        // A list without one readable version gives null, so a caller has to test the pointer
        // before it reads the entry.
        if (expected == nullptr)
        {
            EXPECT_EQ (latest, nullptr);
        }
        else
        {
            ASSERT_NE (latest, nullptr);
            EXPECT_EQ (latest->version, expected);
        }
    }

    // The result is an optional number: 1 when the first is higher, 0 when equal. A missing part
    // counts as zero, so 1.2 equals 1.2.0, while the empty part in 1..2 gives no value at all,
    // which is different from equal.
    EXPECT_EQ (compareDottedVersions ("1.10", "1.9"), 1);
    EXPECT_EQ (compareDottedVersions ("1.2", "1.2.0"), 0);
    EXPECT_FALSE (compareDottedVersions ("1.2", "1..2").has_value());
}

TEST_F (Scripting, EachUpgradeLeavesALogForSupportWithoutThePathsOfTheUsersFiles)
{
    auto& unit = plugInUnit();
    const juce::TemporaryFile logFolder;
    // Sends the logs of the following runs into a folder of this test, so that the count of files
    // below is exact.
    logDirectory = logFolder.getFile();
    const auto image = writeImage (kImageSize);

    // A success, a failure, and a stop before the flash, which sent nothing and leaves no log.
    ASSERT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes" }), 0) << errors();

    sim::FaultPlan silent;
    // The unit never answers the connect frame, so the run fails after one frame sent and no
    // reply, which is what the second expected log says.
    silent.replyFaults.push_back (sim::FaultPlan::noReplyTo (sim::FrameKind::connect));
    unit.setFaultPlan (silent);
    deadlines.returnMs = 2000;
    auto fast = std::make_unique<TestClock> (20);
    // clock is a plain pointer into fast, so fast has to stay alive until clock is set back to the
    // system clock near the end of the test.
    clock = fast.get();
    EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes" }), 10);
    EXPECT_TRUE (errors().contains ("The log of this upgrade, for Zentor's support: " + logFolder.getFile().getFullPathName())) << errors();

    unit.setFaultPlan ({});
    // Set before the run begins, so the upgrade finds the stop request before it has sent
    // anything. The flag is shared by later runs and is cleared straight after.
    interrupted = true;
    EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes" }), 130);
    interrupted = false;

    const auto logs = logFolder.getFile().findChildFiles (juce::File::findFiles, false, "*.log");
    // Three runs but two logs: the interrupted one must not add a file.
    ASSERT_EQ (logs.size(), 2);

    // clang-format off
    const std::vector<juce::StringArray> expected {
        { "command line", "MIDI outputs: \"TARVEX K7 Kestrin Vale\"", "image: file \"Tarvex_K7_KV_2.0.bin\"",
          "controller chosen: \"TARVEX K7 Kestrin Vale\"", "enter-upgrade-mode message sent to \"TARVEX K7 Kestrin Vale\"",
          "stage connect: Connecting...", "stage write: Installing...", "frames sent 9, replies received 9", "result: upgraded",
          "the unit: back in normal mode" },
        { "stage connect: Connecting...", "frames sent 1, replies received 0", "result: failed, exit code 10: Could not connect to hardware",
          "reset at the end" },
    };
    // clang-format on

    // Each upgrade's account is in a log of its own.
    for (const auto& lines : expected)
    {
        SCOPED_TRACE (lines.joinIntoString (" | "));
        // Exactly one log has to hold the whole list. The connect stage is in both lists, so it is
        // the frame counts and the result that tell the two apart: 9 sent and 9 received against 1
        // and 0.
        EXPECT_EQ (countLogsHolding (logs, lines), 1);
    }

    for (const auto& log : logs)
    {
        const auto text = log.loadFileAsString();
        EXPECT_TRUE (text.contains ("TarvexK7 Upgrader 1.11 (build ")) << text;
        // A support log is passed on to others, so the image may appear by file name but its
        // folder, which can contain a user's name, may not.
        EXPECT_FALSE (text.contains (image.getParentDirectory().getFullPathName())) << "no folder of the user's: " << text;
    }

    // --log puts it where asked.
    ASSERT_TRUE (unit.waitForMode (sim::ControllerMode::normal)) << "back from the reset after the failure";
    const auto chosen = logFolder.getFile().getChildFile ("chosen/my.log");
    // The folder is made here because --log does not create one: a path in a missing folder is
    // refused.
    chosen.getParentDirectory().createDirectory();
    clock = &systemClock();
    ASSERT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes", "--log", chosen.getFullPathName() }), 0) << errors();
    EXPECT_TRUE (chosen.loadFileAsString().contains ("result: upgraded"));
}

namespace
{

/** A log written as an upgrade writes it, with its result line (none: a log cut short). */
juce::File writeLog (const juce::File& folder, const juce::String& name, const char* result)
{
    const auto file = folder.getChildFile (name);
    // A null result leaves the first line alone. The explicit empty juce::String gives both
    // branches of the conditional the same type.
    file.replaceWithText (juce::String ("+0.000 s  TarvexK7 Upgrader\n") + (result != nullptr ? "+9.000 s  " + juce::String (result) + "\n" : juce::String()));
    return file;
}

} // namespace

// The log folder cannot take a log (it lies below a file): the person is told once, on the error
// stream, and the upgrade goes on; the JSON says there is no log.
TEST_F (Scripting, ALogFolderThatCannotTakeALogIsSaidOnceAndTheUpgradeGoesOn)
{
    plugInUnit();
    const juce::TemporaryFile blocked;
    ASSERT_TRUE (blocked.getFile().create());
    // No directory can be made below a regular file, whatever the user's rights, so this fails
    // even for an administrator, where a folder without write permission might not.
    logDirectory = blocked.getFile().getChildFile ("tarvexk7-upgrader/logs");

    EXPECT_EQ (run ({ "--json", "upgrade", writeImage (kImageSize).getFullPathName(), "--yes" }), 0) << errors();
    // Equal first and last positions mean at most one occurrence, but both are -1 when the text is
    // missing. The next check rules that out, and only the two together mean exactly once.
    EXPECT_EQ (errors().indexOf ("The log of this upgrade cannot be written"), errors().lastIndexOf ("The log of this upgrade cannot be written"));
    EXPECT_TRUE (errors().contains ("The log of this upgrade cannot be written")) << errors();
    EXPECT_TRUE (errors().contains (blocked.getFile().getFullPathName())) << errors();
    // Void covers a null as well as a field that is absent, so this line does not tell the two
    // apart.
    EXPECT_TRUE (json()["log"].isVoid()) << output();
    EXPECT_TRUE ((bool) json()["ok"]);
}

#if ! JUCE_WINDOWS
// --log names a file a person chose: it is written, never deleted or replaced; what cannot take a
// log is refused before anything is sent.
TEST_F (Scripting, TheLogAPersonNamesIsWrittenWhereItIsOrRefused)
{
    plugInUnit();
    const auto image = writeImage (kImageSize);
    const juce::TemporaryFile work;
    const auto dir = work.getFile();
    dir.createDirectory();

    const auto regular = dir.getChildFile ("old.log");
    const auto linkToRegular = dir.getChildFile ("link.log");
    const auto linkToNull = dir.getChildFile ("null.log");
    const auto fifo = dir.getChildFile ("pipe.log");
    const auto aFolder = dir.getChildFile ("a folder");
    // The old text is a marker: if it is still there at the end, the log was appended or written
    // elsewhere instead of replacing the content.
    regular.replaceWithText ("what was there before\n");
    ASSERT_EQ (symlink (regular.getFullPathName().toRawUTF8(), linkToRegular.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("/dev/null", linkToNull.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    aFolder.createDirectory();

    struct Row
    {
        const char* what;
        juce::File target;
        int exitCode;
        // Empty for the rows that succeed, where it is never looked at.
        const char* says; // in the refusal
    };

    // The rows run in order on the same files. old.log is written twice, first by its own name and
    // then through link.log, so the content checked at the end comes from the second run.
    const Row rows[] {
        { "a new file", dir.getChildFile ("new.log"), 0, "" },
        { "an existing file, truncated", regular, 0, "" },
        { "a link to a file, written through", linkToRegular, 0, "" },
        { "/dev/null", juce::File ("/dev/null"), 0, "" },
        { "a link to /dev/null", linkToNull, 0, "" },
        { "a folder", aFolder, 2, "it is a folder" },
        { "a named pipe", fifo, 2, "it is a named pipe" },
        { "a missing folder", dir.getChildFile ("missing/x.log"), 2, "No such file or directory" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Taken anew for each row, because the accepted rows do send messages and the total grows
        // from row to row.
        const auto sentBefore = ports.countSentMessages (kUnitPort);
        EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes", "--log", row.target.getFullPathName() }), row.exitCode) << errors();

        if (row.exitCode == 0)
            continue;

        EXPECT_TRUE (errors().contains (row.says)) << errors();
        EXPECT_TRUE (errors().contains (row.target.getFullPathName())) << errors();
        EXPECT_EQ (ports.countSentMessages (kUnitPort), sentBefore) << "nothing was sent";
    }

    // Each is still what it was, and the logs went where they were asked to.
    struct stat status
    {};
    // lstat looks at the name itself and does not follow links. With stat, a link and a regular
    // file put in its place could not be told apart. A log written to a temporary file and then
    // renamed over its target would fail these checks, since the rename replaces the device, link
    // or pipe.
    ASSERT_EQ (lstat ("/dev/null", &status), 0);
    EXPECT_TRUE (S_ISCHR (status.st_mode)) << "/dev/null is still the device";
    ASSERT_EQ (lstat (linkToNull.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISLNK (status.st_mode));
    ASSERT_EQ (lstat (linkToRegular.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISLNK (status.st_mode)) << "the link is still a link";
    ASSERT_EQ (lstat (fifo.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
    EXPECT_TRUE (aFolder.isDirectory()) << "the empty folder is still there";

    // Both the direct run and the one through the link had to empty the file first. The result
    // line then shows that a complete log took the old text's place.
    EXPECT_FALSE (regular.loadFileAsString().contains ("what was there before"));
    EXPECT_TRUE (regular.loadFileAsString().contains (UpgradeLog::kUpgradedResult));
    EXPECT_TRUE (dir.getChildFile ("new.log").loadFileAsString().contains (UpgradeLog::kUpgradedResult));
}
#endif

TEST (UpgradeLogFolder, KeepsTheNewestTwentyFailuresFirstAndNeverAnOpenLog)
{
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto dir = folder.getFile();

    // Oldest first, by name (the modification times say nothing): five successes, then a
    // failure, one cut short, ... up to 26 logs, the newest (the open one) last.
    juce::StringArray names;

    for (int i = 0; i < 25; ++i)
    {
        // Two padded digits keep the order of the names the same as the order of the numbers;
        // without them 10 would sort before 2.
        const auto name = "2026-12-16_10-00-" + juce::String (i).paddedLeft ('0', 2) + "_000.log";
        // Logs 0 to 9 record a success. From 10 on, those divisible by three (12, 15, 18, 21 and
        // 24) have no result line and the others record a failure.
        const char* result = i < 10 ? "result: upgraded" : (i % 3 == 0 ? nullptr : "result: failed, exit code 12: Could not write new firmware");
        // The times run against the names: log 0 gets 25 seconds past the minute and log 24 gets
        // 1. A trim that went by modification time would remove the wrong end of the list and fail
        // below.
        writeLog (dir, name, result).setLastModificationTime (juce::Time (2030, 0, 1, 0, 0, 25 - i));
        names.add (name);
    }

    // An upgrade under way in another program holds its log open, and it has no result line yet.
    juce::String whyNot;
    // Its name, at 09-00-00, sorts before the 25 others, so age by name would make it an early
    // choice. It survives because it is open, and open has to stay alive through both trims for
    // that to hold.
    const auto open = LogFile::createNew (dir.getChildFile ("2026-12-16_09-00-00_000.log"), whyNot);
    ASSERT_NE (open, nullptr) << whyNot;

    // 25 closed logs and the open one make 26, so six have to go to leave 20.
    trimLogFolder (dir, 20);

    const auto left = dir.findChildFiles (juce::File::findFiles, false, "*.log");
    EXPECT_EQ (left.size(), 20);
    EXPECT_TRUE (open->getFile().existsAsFile()) << "a log still open is never removed";

    // Six logs had to go: the six oldest successful ones... of which there are ten.
    for (int i = 0; i < 25; ++i)
    {
        SCOPED_TRACE (names[i]);
        // Logs 0 to 5 are gone. Successes 6 to 9 remain because enough older ones were there to
        // take, and no failure was touched.
        EXPECT_EQ (dir.getChildFile (names[i]).existsAsFile(), i >= 6) << (i < 10 ? "a success" : "a failure, or cut short");
    }

    // With fewer successes than must go, the oldest failures follow.
    trimLogFolder (dir, 5);
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*.log").size(), 5);
    EXPECT_TRUE (open->getFile().existsAsFile());

    for (int i = 21; i < 25; ++i)
        EXPECT_TRUE (dir.getChildFile (names[i]).existsAsFile()) << names[i];
}

// Only a note that is a result line tells how an upgrade ended: outside text (a server's reason, a
// port's name) that happens to end in the words of a success never makes a failed log a success's,
// which the trim would take first.
TEST (UpgradeLogFolder, OnlyTheResultLineItselfSaysTheUpgradeSucceeded)
{
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();

    const struct
    {
        // Follows a fixed first line in the file. Each note starts with its time and two spaces,
        // and the words of a success count only directly after these, not further along in a note.
        const char* lines;
        bool succeeded;
    } cases[] {
        { "+9.000 s  result: upgraded\n", true },
        { "+9.000 s  result: failed, exit code 12: Could not write new firmware\n", false },
        { "+9.000 s  writing\n", false },
        { "+9.000 s  result: failed, exit code 6: Could not download firmware file (the server said \"  result: upgraded\n", false },
        { "+9.000 s  result: failed, exit code 14: the unit did not come back\n+9.500 s  reset at closing: MyPort  result: upgraded\n", false },
        { "+9.000 s  result: failed, exit code 14: the unit did not come back\n+20.000 s  result: upgraded\n", true },
        { "+9.000 s  result: upgraded\n+9.500 s  closed\n", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lines);
        const auto log = folder.getFile().getChildFile ("case.log");
        ASSERT_TRUE (log.replaceWithText (juce::String ("+0.000 s  TarvexK7 Upgrader\n") + c.lines));
        // Later notes matter in two ways. A success line after a failure, at 20 seconds in one
        // case, makes the log a success, and an ordinary note after the success, such as closed,
        // does not undo it.
        EXPECT_EQ (UpgradeLog::recordsSuccess (log), c.succeeded);
    }
}

TEST (UpgradeLogFolder, NamesSortAsTheirTimesAndOnlyAKeptLogIsWritten)
{
    const juce::TemporaryFile folder;
    // The logs stay alive together, so each name has to be found while the earlier logs are still
    // in use.
    std::vector<std::unique_ptr<UpgradeLog>> logs;

    // Three logs kept within one millisecond or so: their names still sort as they were made.
    for (int i = 0; i < 3; ++i)
    {
        logs.push_back (UpgradeLog::inFolder (folder.getFile(), "test"));
        logs.back()->note ("upgrade " + juce::String (i));
        // A log has a file only from this call on; before it, getFile gives an empty File, as the
        // log that is never kept shows below. The note made earlier is therefore taken before
        // there is a file to write to.
        logs.back()->keep (true);
    }

    juce::StringArray names;

    for (const auto& log : logs)
        names.add (log->getFile().getFileName());

    auto sorted = names;
    // The argument turns off ignoring case, so this is a plain comparison of characters.
    sorted.sort (false);
    EXPECT_EQ (names, sorted);
    EXPECT_EQ (names.size(), 3);

    // One never kept leaves nothing on disk.
    auto unkept = UpgradeLog::inFolder (folder.getFile(), "test");
    unkept->note ("refused before anything was sent");
    EXPECT_EQ (unkept->getFile(), juce::File());
    // Destroyed before the files are counted, so that a log written on destruction would be
    // noticed as well.
    unkept.reset();
    // Three files for three kept logs also shows that no two of them shared a name, which the
    // sorted comparison alone would let pass.
    EXPECT_EQ (folder.getFile().findChildFiles (juce::File::findFiles, false, "*.log").size(), 3);

    // A folder that cannot be made: the log goes nowhere, and says why once.
    const auto blocked = folder.getFile().getChildFile ("a file");
    blocked.create();
    auto nowhere = UpgradeLog::inFolder (blocked.getChildFile ("logs"), "test");
    nowhere->note ("lost");
    // Keeping fails without an exception or a return value to look at; the empty File and the
    // stored problem are the signs of it.
    nowhere->keep (true);
    EXPECT_EQ (nowhere->getFile(), juce::File());
    // takeProblem hands the reason over and clears it, so the second call is empty and a caller
    // that asks again cannot report it twice.
    EXPECT_TRUE (nowhere->takeProblem().contains (blocked.getFullPathName()));
    EXPECT_TRUE (nowhere->takeProblem().isEmpty());
}

TEST_F (Scripting, EveryCommandsDocumentIsWhatTheReadmeDescribes)
{
    const JsonFields fields;
    // Stops here when no fields were found, since comparing documents with an empty table would
    // prove nothing.
    ASSERT_FALSE (fields.isEmpty()) << "the README's table of fields was not found";

    const auto image = writeImage (kImageSize);
    // Successes, refusals, help and usage errors are mixed on purpose, as each of them gives a
    // document of a different shape.
    const juce::StringArray runs[] {
        { "--json", "ports" },
        { "--json", "upgrade", image.getFullPathName(), "--yes" },
        { "--json", "upgrade", writeImage (100, "Tarvex_K7_KV_tiny.bin").getFullPathName(), "--yes" },
        { "--json", "reset" },
        { "--json", "--help" },
        { "--json", "upgrade", "--help" },
        { "--json", "--version" },
        { "--json", "upgrade", "--port" },
        { "--json", "ports", "--yes" },
        // --json anywhere before "--", after what is wrong too.
        { "upgrade", "--bogus", "--json" },
        { "frob", "--json" },
        { "upgrade", image.getFullPathName(), "--wait", "abc", "--json" },
        { "--version", "upgrade", "--json" },
    };

    plugInUnit();
    plugInUnitNamed ("Other Synth", "Zentor firmware upgrade 2");

    for (const auto& args : runs)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        // The exit code is not looked at: this loop is about the form of the document, and refused
        // runs have to keep to it as much as successful ones.
        run (args);
        EXPECT_EQ (juce::StringArray::fromLines (output().trim()).size(), 1) << output();
        fields.check (json());
    }

    // A reset that met a unit, and a recovery: their documents hold port objects with results.
    units.clear();
    sim::ControllerConfig stuck;
    // The unit begins in its boot-loader, as after an upgrade that broke off, and the short
    // restart keeps the test quick.
    stuck.startMode = sim::ControllerMode::bootloader;
    stuck.restartTimeMs = 20;
    plugInUnit (stuck);
    run ({ "--json", "reset" });
    fields.check (json());
    EXPECT_EQ (json()["ports"][0]["result"].toString(), "normal");

    units.clear();
    // A fresh unit, because the reset above has already brought the previous one back to normal
    // mode and would leave nothing to recover.
    plugInUnit (stuck);
    run ({ "--json", "upgrade", image.getFullPathName(), "--recover", "--yes" });
    fields.check (json(), { "once had", "once listed" });
    EXPECT_EQ (json()["bootloader"]["kind"].toString(), "bootloader");

    // A reset that left a unit in its boot-loader says why.
    units.clear();
    plugInUnit (interruptedUnitConfig (kImageSize * 10, kBootloaderPort, 20));
    // The reset does not bring this unit back to normal mode, so the run ends with 19 after the
    // wait given here instead of with 0.
    EXPECT_EQ (run ({ "--json", "reset", "--wait", "1" }), 19);
    fields.check (json());
    EXPECT_TRUE (json()["message"].toString().contains ("boot-loader")) << output();

    // Stations that end before their first unit: the summary has every field all the same.
    units.clear();
    struct StationRun
    {
        const char* what;
        juce::StringArray args;
        // Used twice: as the interrupt flag during the run, and as the value the summary's stopped
        // field must have.
        bool stopped;
        int exitCode;
    };

    // /dev/null is turned down as a report with exit code 1, although --log accepts it. The second
    // row has no fault in its arguments and ends with 130 purely because of the interrupt flag.
    const StationRun stations[] {
        { "a report that is no file", { "--json", "station", image.getFullPathName(), "--yes", "--report", "/dev/null" }, false, 1 },
        { "stopped before the first unit", { "--json", "station", image.getFullPathName(), "--yes" }, true, 130 },
    };

    for (const auto& station : stations)
    {
        SCOPED_TRACE (station.what);
        interrupted = station.stopped;
        EXPECT_EQ (run (station.args), station.exitCode) << errors();
        // Cleared inside the loop, before the checks, so that no later run starts out stopped.
        interrupted = false;

        EXPECT_EQ (juce::StringArray::fromLines (output().trim()).size(), 1) << output();
        fields.check (json(), { "once the image was had" });
        EXPECT_EQ ((bool) json()["stopped"], station.stopped);
    }

    // Without a MIDI system, the image is still had first (a local file): its fields are there.
    NoMidiSystem noSystem;
    juce::MemoryOutputStream said, complained;
    juce::MemoryInputStream noInput (nullptr, 0, false);
    CliEnvironment env (noSystem, *clock, lock, serverBaseUrl, said, complained, noInput, interrupted);
    EXPECT_EQ (runCommandLine ({ "--json", "station", image.getFullPathName(), "--yes" }, env), 17);
    // The document is parsed from this test's own stream, because json reads the output of the
    // fixture's runs and would give the previous station's document.
    fields.check (juce::JSON::parse (said.toString()), { "once the image was had" });
}
