#include "SourceFolder.h"
#include "Wine.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
#include <unistd.h>
#endif

namespace
{

/** tarvexk7-upgrade-demo, built beside this suite (with its extension, .exe on Windows), run as a
    program of its own. */
juce::File demoProgram()
{
    const auto suite = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return suite.getSiblingFile ("tarvexk7-upgrade-demo").withFileExtension (suite.getFileExtension());
}

struct Finished
{
    juce::String output;
    int exitCode = -1;
};

Finished runDemo (const juce::StringArray& args, int streams, const juce::File& program = demoProgram())
{
    juce::ChildProcess process;
    juce::StringArray command { program.getFullPathName() };
    command.addArray (args);

    if (! process.start (command, streams))
        return {};

    Finished finished;
    finished.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    finished.exitCode = static_cast<int> (process.getExitCode());
    return finished;
}

} // namespace

TEST (DemoProgram, UpgradesTheSimulatedControllerWithTheNewestImage)
{
    // Without --server the demo starts "python3" with Windows paths for its catalogue server.
    if (zentor::testing::isRunningUnderWine())
        GTEST_SKIP() << "Wine has no Windows python3 on its PATH (and a Linux one cannot open Windows paths): "
                        "the demo's own catalogue server does not start, and the catalogue is unavailable";

    ASSERT_TRUE (demoProgram().existsAsFile()) << demoProgram().getFullPathName();
    const juce::TemporaryFile report (".json");

    const auto run = runDemo ({ "--report=" + report.getFile().getFullPathName(), "--json", "upgrade", "--latest", "--yes" },
                              juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (run.output, document).wasOk()) << run.output;
    EXPECT_TRUE ((bool) document["ok"]);
    EXPECT_EQ (document["image"]["version"].toString(), "1.11");
    EXPECT_EQ ((int) document["image"]["bytes"], 48321);

    // The simulated controller's own account: every block of the image written, back in normal mode.
    const auto controller = juce::JSON::parse (report.getFile());
    EXPECT_EQ (controller["mode"].toString(), "normal");
    ASSERT_TRUE (controller["blocksWritten"].isArray());
    EXPECT_EQ (controller["blocksWritten"].getArray()->size(), (48321 + 511) / 512);
    EXPECT_EQ ((int) controller["resetFrames"], 1);
}

TEST (DemoProgram, RefusesAMissingImageWithTheWizardsTextAndItsExitCode)
{
    const auto run = runDemo ({ "upgrade", "/nonexistent/Tarvex_K7_KV_1.0.bin", "--yes" },
                              juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    EXPECT_EQ (run.exitCode, 5);
    EXPECT_TRUE (run.output.contains ("Wrong file size, or cannot find this file!")) << run.output;
}

namespace
{

/** A demo run as a program of its own that holds the upgrade lock named `lockName` for a while:
    its unit takes `restartMs` to show its boot-loader. */
std::unique_ptr<juce::ChildProcess> startUpgrade (const juce::String& lockName, const juce::File& image, const juce::File& report,
                                                  int restartMs, const juce::String& unit = "normal")
{
    auto process = std::make_unique<juce::ChildProcess>();
    const juce::StringArray command { demoProgram().getFullPathName(), "--lock-name=" + lockName, "--unit=" + unit,
                                      "--restart-ms=" + juce::String (restartMs), "--report=" + report.getFullPathName(),
                                      "upgrade", image.getFullPathName(), "--yes" };
    return process->start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr) ? std::move (process) : nullptr;
}

/** Reads the program's output until a line holds `text` (true) or the output ends (false). */
bool readUntil (juce::ChildProcess& process, const juce::String& text, juce::String& seen)
{
    // One byte at a time: a read of more waits until that much has come (or the output ends).
    char byte = 0;

    while (! seen.contains (text))
    {
        if (process.readProcessOutput (&byte, 1) != 1)
            return false;

        seen += juce::String::fromUTF8 (&byte, 1);
    }

    return true;
}

/** A lock name of the test's own, its file gone with the test (the program never deletes one). */
struct TestLockName
{
    ~TestLockName()
    {
#if ! JUCE_WINDOWS
        juce::File ("/tmp/" + name + ".lock").deleteFile();
#endif
    }

    const juce::String name { "tarvexk7-upgrader-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()) };
};

/** A sample image the demo's unit takes for a whole application (it needs 40,000 bytes). */
juce::File writeDemoImage (const juce::File& folder)
{
    folder.createDirectory();
    const auto file = folder.getChildFile ("Tarvex_K7_KV_9.9.bin");
    juce::MemoryBlock bytes (48000);
    juce::Random random (99);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = static_cast<char> (random.nextInt (256));

    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

} // namespace

TEST (DemoProgram, TwoUpgradesStartedTogetherRunOneAtATime)
{
    const juce::TemporaryFile folder;
    const auto image = writeDemoImage (folder.getFile());
    const TestLockName lock;
    const auto& lockName = lock.name;
    const juce::File reports[] { folder.getFile().getChildFile ("a.json"), folder.getFile().getChildFile ("b.json") };

    // Each has its own simulated unit; they share the computer's upgrade lock. The units take long
    // to restart so that the runs overlap even where a program is slow to start (Wine starts the
    // second one seconds after the first).
    auto first = startUpgrade (lockName, image, reports[0], 5000);
    auto second = startUpgrade (lockName, image, reports[1], 5000);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const juce::String outputs[] { first->readAllProcessOutput(), second->readAllProcessOutput() };
    ASSERT_TRUE (first->waitForProcessToFinish (60000));
    ASSERT_TRUE (second->waitForProcessToFinish (60000));
    const int codes[] { static_cast<int> (first->getExitCode()), static_cast<int> (second->getExitCode()) };

    ASSERT_TRUE ((codes[0] == 0 && codes[1] == 15) || (codes[0] == 15 && codes[1] == 0))
        << codes[0] << ": " << outputs[0] << "\n"
        << codes[1] << ": " << outputs[1];
    const auto refused = codes[0] == 15 ? 0 : 1;

    EXPECT_TRUE (outputs[refused].contains ("Another firmware upgrade is running on this computer.")) << outputs[refused];
    const auto refusedUnit = juce::JSON::parse (reports[refused]);
    EXPECT_EQ ((int) refusedUnit["enterUpgradeMessages"], 0) << "the refused run sent nothing";
    EXPECT_EQ ((int) refusedUnit["bytesReceived"], 0);

    const auto upgradedUnit = juce::JSON::parse (reports[1 - refused]);
    EXPECT_EQ (upgradedUnit["mode"].toString(), "normal");
    EXPECT_EQ (upgradedUnit["blocksWritten"].size(), (48000 + 511) / 512);
}

TEST (DemoProgram, AHolderKilledOutrightLeavesTheLockFree)
{
    const juce::TemporaryFile folder;
    const auto image = writeDemoImage (folder.getFile());
    const TestLockName lock;
    const auto& lockName = lock.name;

    // Its unit never shows its boot-loader: the run holds the lock while it waits for it.
    auto holder = startUpgrade (lockName, image, folder.getFile().getChildFile ("holder.json"), 0, "no-bootloader");
    ASSERT_NE (holder, nullptr);
    juce::String seen;
    ASSERT_TRUE (readUntil (*holder, "Waiting for the boot-loader...", seen)) << seen;

    // A second run meanwhile is refused...
    const auto whileHeld = startUpgrade (lockName, image, folder.getFile().getChildFile ("refused.json"), 0);
    ASSERT_NE (whileHeld, nullptr);
    ASSERT_TRUE (whileHeld->waitForProcessToFinish (30000));
    EXPECT_EQ (whileHeld->getExitCode(), 15u) << whileHeld->readAllProcessOutput();

    // ... until the holder is killed without a chance to let go (SIGKILL; TerminateProcess on Windows).
    ASSERT_TRUE (holder->kill());
    ASSERT_TRUE (holder->waitForProcessToFinish (10000));

    const auto report = folder.getFile().getChildFile ("next.json");
    const auto next = startUpgrade (lockName, image, report, 0);
    ASSERT_NE (next, nullptr);
    const auto output = next->readAllProcessOutput();
    ASSERT_TRUE (next->waitForProcessToFinish (60000));
    EXPECT_EQ (next->getExitCode(), 0u) << output;
    EXPECT_EQ (juce::JSON::parse (report)["mode"].toString(), "normal");
}

#if ! JUCE_WINDOWS
TEST (DemoProgram, TheWarningAndTheQuestionGoToTheTerminalNotIntoARedirectedOutput)
{
    const juce::TemporaryFile folder;
    const auto image = writeDemoImage (folder.getFile());
    const auto outputFile = folder.getFile().getChildFile ("stdout.txt");
    const TestLockName lock;

    juce::ChildProcess helper;
    ASSERT_TRUE (helper.start (juce::StringArray { "python3", zentor::testing::sourceFile ("tests/cli/prompt_through_pty.py").getFullPathName(),
                                                   outputFile.getFullPathName(), demoProgram().getFullPathName(), "--lock-name=" + lock.name,
                                                   "upgrade", image.getFullPathName() }));
    const auto result = juce::JSON::parse (helper.readAllProcessOutput());
    ASSERT_TRUE (result.isObject());

    EXPECT_EQ ((int) result["exitCode"], 0) << result["terminal"].toString();
    EXPECT_TRUE ((bool) result["answered"]) << "the question was asked on the terminal";

    const auto terminal = result["terminal"].toString();
    const auto output = result["output"].toString();
    EXPECT_TRUE (terminal.contains ("IMPORTANT WARNING")) << terminal;
    EXPECT_TRUE (terminal.contains ("Start the upgrade? Type \"yes\" to go on")) << terminal;
    EXPECT_FALSE (output.contains ("IMPORTANT WARNING")) << output;
    EXPECT_FALSE (output.contains ("Type \"yes\"")) << output;
    EXPECT_TRUE (output.contains ("Your firmware has been upgraded!")) << output;
}

// Ctrl+C at the question, pressed in a terminal: the terminal signals the whole process group of
// the demo, its catalogue server included. The demo stops as the real program does, with 130.
TEST (DemoProgram, CtrlCAtTheQuestionStopsItWith130)
{
    const juce::TemporaryFile folder;
    const auto outputFile = folder.getFile().getChildFile ("out.txt");
    folder.getFile().createDirectory();
    const TestLockName lock;

    for (const auto* command : { "upgrade", "station" })
    {
        SCOPED_TRACE (command);
        juce::ChildProcess helper;
        ASSERT_TRUE (helper.start (juce::StringArray { "python3", zentor::testing::sourceFile ("tests/cli/prompt_through_pty.py").getFullPathName(),
                                                       "--ctrl-c", outputFile.getFullPathName(), demoProgram().getFullPathName(),
                                                       "--lock-name=" + lock.name, command, "--latest" }));
        const auto result = juce::JSON::parse (helper.readAllProcessOutput());
        ASSERT_TRUE (result.isObject());
        EXPECT_TRUE ((bool) result["answered"]) << result["terminal"].toString();
        EXPECT_EQ ((int) result["exitCode"], 130) << result["terminal"].toString();
        EXPECT_TRUE (result["terminal"].toString().contains ("Nothing was sent")) << result["terminal"].toString();
    }
}

TEST (DemoProgram, ItsCatalogueServerAndSiteGoWithItHoweverItEnds)
{
    const juce::TemporaryFile folder;
    const auto tempFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto sitesNow = [&tempFolder]
    { return tempFolder.findChildFiles (juce::File::findDirectories, false, "*tarvexk7-demo-site*"); };
    const auto before = sitesNow();
    const TestLockName lock;

    // Its unit never shows its boot-loader: the demo waits, with its server running, until killed.
    juce::ChildProcess demo;
    ASSERT_TRUE (demo.start (juce::StringArray { demoProgram().getFullPathName(), "--lock-name=" + lock.name, "--unit=no-bootloader",
                                                 "upgrade", "--latest", "--yes", "--wait", "60" }));
    juce::String seen;
    ASSERT_TRUE (readUntil (demo, "Waiting for the boot-loader...", seen)) << seen;

    juce::File site;

    for (const auto& found : sitesNow())
        if (! before.contains (found))
            site = found;

    ASSERT_TRUE (site.isDirectory()) << "the demo's site";
    const auto serverRuns = [&site]
    {
        juce::ChildProcess pgrep;
        return pgrep.start (juce::StringArray { "pgrep", "-f", site.getFullPathName() }) && pgrep.readAllProcessOutput().trim().isNotEmpty();
    };
    ASSERT_TRUE (serverRuns());

    // The server is not in the demo's process group, to which a terminal sends Ctrl+C.
    juce::ChildProcess pgrep;
    ASSERT_TRUE (pgrep.start (juce::StringArray { "pgrep", "-f", site.getFullPathName() }));
    const auto serverPid = pgrep.readAllProcessOutput().trim().upToFirstOccurrenceOf ("\n", false, false).getIntValue();
    const auto serverStat = juce::File ("/proc/" + juce::String (serverPid) + "/stat").loadFileAsString();
    const auto serverGroup = juce::StringArray::fromTokens (serverStat.fromLastOccurrenceOf (")", false, false), " ", "")[3].getIntValue();
    EXPECT_GT (serverGroup, 0) << serverStat;
    EXPECT_NE (serverGroup, static_cast<int> (getpgrp())) << "the demo's process group is this test's";

    ASSERT_TRUE (demo.kill()); // SIGKILL: the demo has no chance to clean up
    demo.waitForProcessToFinish (10000);

    for (int i = 0; i < 100 && (serverRuns() || site.exists()); ++i)
        juce::Thread::sleep (100);

    EXPECT_FALSE (serverRuns()) << "the server ended with its parent";
    EXPECT_FALSE (site.exists()) << "and took the site with it";
}
#endif

#if ! JUCE_WINDOWS
TEST (CommandLineProgram, WithoutTheSequencerEveryCommandSaysSoInOneSentence)
{
    // This machine's own MIDI system, as it is: on a computer whose ALSA sequencer works the case
    // cannot be shown.
    if (juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "this computer has an ALSA sequencer";

    const auto program = demoProgram().getSiblingFile ("tarvexk7-upgrade");
    ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();

    for (const auto* command : { "ports", "reset" })
    {
        SCOPED_TRACE (command);
        const auto quiet = runDemo ({ command }, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, program);
        EXPECT_EQ (quiet.exitCode, 17) << quiet.output;
        EXPECT_TRUE (quiet.output.contains ("No MIDI system: the ALSA sequencer could not be opened")) << quiet.output;
        EXPECT_TRUE (quiet.output.contains ("/dev/snd/seq")) << quiet.output;
        EXPECT_FALSE (quiet.output.contains ("ALSA lib")) << "ALSA's own lines only with --verbose: " << quiet.output;

        const auto verbose = runDemo ({ command, "--verbose" }, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, program);
        EXPECT_EQ (verbose.exitCode, 17);
    }
}
#endif
