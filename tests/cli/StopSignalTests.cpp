#include "ServerFixture.h"
#include "TestImages.h"
#include "platform/UpgradeLock.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zentor::testing;

// The command-line demo run as a program of its own and stopped the ways a person or the system
// stops one: each stop signal (once, or Ctrl+C twice), and the reader of its output going away, at
// three moments: before anything is sent (the image still downloading), while the unit enters its
// boot-loader, and during the flash. The simulated unit's own report says where it ended up.

namespace
{

constexpr int kImageSize = 48000; // above the 40,000 bytes the demo's unit takes for a whole application

enum class Moment
{
    downloading,
    enteringBootloader,
    flashing
};

enum class Stop
{
    sigint,
    sigterm,
    sighup,
    sigquit,
    sigintTwice,
    readerGone
};

/** The demo as a child process whose standard output (and error) is a pipe that the test reads
    line by line, and may close. */
class DemoRun final
{
public:
    explicit DemoRun (const std::vector<std::string>& args)
    {
        int pipeEnds[2];

        if (::pipe (pipeEnds) != 0)
            return;

        pid = ::fork();

        if (pid == 0)
        {
            ::dup2 (pipeEnds[1], STDOUT_FILENO);
            ::dup2 (pipeEnds[1], STDERR_FILENO);
            ::close (pipeEnds[0]);
            ::close (pipeEnds[1]);

            std::vector<char*> argv;

            for (const auto& arg : args)
                argv.push_back (const_cast<char*> (arg.c_str()));

            argv.push_back (nullptr);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }

        ::close (pipeEnds[1]);
        readEnd = pipeEnds[0];
    }

    ~DemoRun()
    {
        closeOutput();

        if (pid > 0 && ! finished)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** Reads until the output holds `text`; false if it ended first or `timeoutMs` passed. */
    bool waitForOutput (const juce::String& text, int timeoutMs = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

        while (! output.contains (text))
        {
            if (readEnd < 0 || juce::Time::getMillisecondCounter() > end)
                return false;

            pollfd ready { readEnd, POLLIN, 0 };

            if (::poll (&ready, 1, 100) <= 0)
                continue;

            char buffer[512];
            const auto count = ::read (readEnd, buffer, sizeof (buffer));

            if (count <= 0)
                return false;

            output += juce::String::fromUTF8 (buffer, static_cast<int> (count));
        }

        return true;
    }

    void signal (int number) { ::kill (pid, number); }

    /** The reader goes: what the program writes from now on has nowhere to go. */
    void closeOutput()
    {
        if (readEnd >= 0)
            ::close (readEnd);

        readEnd = -1;
    }

    /** Reads what is left and waits for the end: the exit code, or 128 + the signal that ended it;
        -2 when it still ran after `timeoutMs` (it is then killed). */
    int finish (int timeoutMs = 120000)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        waitForOutput ("\x01 never printed", timeoutMs);

        for (;;)
        {
            int status = 0;
            const auto ended = ::waitpid (pid, &status, WNOHANG);

            if (ended == pid)
            {
                finished = true;
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }

            if (ended < 0)
                return -1;

            if (juce::Time::getMillisecondCounter() > end)
                return -2;

            juce::Thread::sleep (20);
        }
    }

    bool started() const noexcept { return pid > 0 && readEnd >= 0; }

    juce::String output;

private:
    pid_t pid = -1;
    int readEnd = -1;
    bool finished = false;
};

juce::File demoProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("tarvexk7-upgrade-demo");
}

struct StopSignals : public ServerFixture
{
    /** The catalogue offers one image, which the server sends slowly: the download takes seconds. */
    juce::String publishSlowImage (const juce::MemoryBlock& bytes)
    {
        const auto folder = testFolder();
        server->writeFile (folder + "/firmware.xml", catalogueXml ({ { "187", "K7 Firmware", "9.9", "k7/slow.bin" } }));
        server->writeFile (folder + "/k7/slow.bin", bytes);
        Route slow;
        slow.chunkBytes = 4000;
        slow.chunkIntervalMs = 250;
        server->writeRoute (folder + "/k7/slow.bin", slow);
        return server->httpBase (folder);
    }

    juce::TemporaryFile work;
};

const char* nameOf (Moment moment)
{
    // clang-format off
    switch (moment)
    {
        case Moment::downloading:        return "while downloading";
        case Moment::enteringBootloader: return "while entering the boot-loader";
        case Moment::flashing:           break;
    }
    // clang-format on

    return "during the flash";
}

const char* nameOf (Stop stop)
{
    // clang-format off
    switch (stop)
    {
        case Stop::sigint:      return "SIGINT";
        case Stop::sigterm:     return "SIGTERM";
        case Stop::sighup:      return "SIGHUP";
        case Stop::sigquit:     return "SIGQUIT";
        case Stop::sigintTwice: return "SIGINT twice";
        case Stop::readerGone:  break;
    }
    // clang-format on

    return "reader gone";
}

} // namespace

TEST_F (StopSignals, NoStopLeavesTheUnitStrandedAndNoneBeforeTheFlashSendsAnything)
{
    ASSERT_TRUE (demoProgram().existsAsFile());
    const auto bytes = makeImage (kImageSize, 5);
    const juce::MemoryBlock image (bytes.data(), bytes.size());
    const auto serverBase = publishSlowImage (image);

    work.getFile().createDirectory();
    const auto imageFile = work.getFile().getChildFile ("Tarvex_K7_KV_9.9.bin");
    ASSERT_TRUE (imageFile.replaceWithData (image.getData(), image.getSize()));

    for (const auto moment : { Moment::downloading, Moment::enteringBootloader, Moment::flashing })
    {
        for (const auto stop : { Stop::sigint, Stop::sigterm, Stop::sighup, Stop::sigquit, Stop::sigintTwice, Stop::readerGone })
        {
            SCOPED_TRACE (juce::String (nameOf (stop)) + " " + nameOf (moment));
            const auto report = work.getFile().getChildFile ("report.json");
            report.deleteFile();

            // Entering the boot-loader takes the unit 1.5 s; each block of the flash 20 ms.
            std::vector<std::string> args { demoProgram().getFullPathName().toStdString(),
                                            "--server=" + serverBase.toStdString(),
                                            "--report=" + report.getFullPathName().toStdString(),
                                            "--lock-name=tarvexk7-upgrader-test-signals",
                                            "--restart-ms=" + std::string (moment == Moment::enteringBootloader ? "1500" : "300"),
                                            "--block-ms=20",
                                            "upgrade" };

            if (moment == Moment::downloading)
                args.insert (args.end(), { "--version", "9.9" });
            else
                args.push_back (imageFile.getFullPathName().toStdString());

            args.push_back ("--yes");

            DemoRun run (args);
            ASSERT_TRUE (run.started());

            // clang-format off
            const auto* cue = moment == Moment::downloading        ? "Downloading "
                            : moment == Moment::enteringBootloader ? "Waiting for the boot-loader..."
                                                                   : "Installing...";
            // clang-format on
            ASSERT_TRUE (run.waitForOutput (cue)) << run.output;

            switch (stop)
            {
                case Stop::sigint: run.signal (SIGINT); break;
                case Stop::sigterm: run.signal (SIGTERM); break;
                case Stop::sighup: run.signal (SIGHUP); break;
                case Stop::sigquit: run.signal (SIGQUIT); break;
                case Stop::readerGone: run.closeOutput(); break;
                case Stop::sigintTwice:
                    run.signal (SIGINT);
                    juce::Thread::sleep (100);
                    run.signal (SIGINT);
                    break;
            }

            const auto status = run.finish();
            const auto unit = juce::JSON::parse (report);
            ASSERT_TRUE (unit.isObject()) << "the demo wrote its unit's report: " << run.output;
            EXPECT_EQ (unit["mode"].toString(), "normal") << run.output;

            juce::MemoryBlock flash;
            flash.loadFromHexString (unit["flashHex"].toString());
            const auto holdsImage = flash.getSize() >= image.getSize() && std::memcmp (flash.getData(), image.getData(), image.getSize()) == 0;

            if (stop == Stop::readerGone || moment == Moment::flashing)
            {
                // Nothing stops it: the flash ends, the unit comes back, and that is a success.
                EXPECT_EQ (status, 0) << run.output;
                EXPECT_TRUE (holdsImage) << "once started, the flash holds the whole image";
                EXPECT_EQ ((int) unit["protocolErrors"].size(), 0);
            }
            else if (moment == Moment::downloading)
            {
                EXPECT_EQ (status, 130) << run.output;
                EXPECT_EQ ((int) unit["enterUpgradeMessages"], 0) << "nothing was sent";
                EXPECT_EQ ((int) unit["bytesReceived"], 0);
            }
            else
            {
                // Stopped while the unit restarted into its boot-loader: it is restarted again,
                // with nothing written.
                EXPECT_EQ (status, 130) << run.output;
                EXPECT_EQ ((int) unit["enterUpgradeMessages"], 1);
                EXPECT_EQ ((int) unit["connectFrames"] + (int) unit["eraseFrames"], 0);
                EXPECT_EQ (unit["blocksWritten"].size(), 0);
                EXPECT_EQ ((int) unit["resetFrames"], 1);
                EXPECT_TRUE ((bool) unit["applicationComplete"]);
            }
        }
    }
}

// The catalogue and the image come from a server that is slow or silent: a stop ends the run at
// once with 130, nothing sent. (JUCE's web client, waiting on a thread that the signal interrupts,
// took the cut-short wait for a lasting error and spun on it for ever.)
TEST_F (StopSignals, AStopWhileTheServerIsSlowOrSilentEndsTheRunAtOnce)
{
    ASSERT_TRUE (demoProgram().existsAsFile());

    struct Row
    {
        const char* what;
        Route catalogue;
        std::vector<std::string> command;
        int signalNumber;
    };

    Route silent;
    silent.hang = true;
    Route trickling;
    trickling.chunkBytes = 16;
    trickling.chunkIntervalMs = 400;

    const Row rows[] {
        { "versions, a server that never answers, SIGINT", silent, { "versions" }, SIGINT },
        { "versions, a server that never answers, SIGTERM", silent, { "versions" }, SIGTERM },
        { "upgrade --latest, a server that never answers, SIGHUP", silent, { "upgrade", "--latest", "--yes" }, SIGHUP },
        { "versions, a trickling catalogue, SIGINT", trickling, { "versions" }, SIGINT },
        { "upgrade --latest, a trickling catalogue, SIGQUIT", trickling, { "upgrade", "--latest", "--yes" }, SIGQUIT },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto folder = testFolder (juce::String (row.what).retainCharacters ("abcdefghijklmnopqrstuvwxyz"));
        auto catalogue = row.catalogue;
        catalogue.body = catalogueXml ({ { "187", "K7 Firmware", "9.9", "k7/image.bin" } });
        server->writeRoute (folder + "/firmware.xml", catalogue);

        std::vector<std::string> args { demoProgram().getFullPathName().toStdString(), "--server=" + server->httpBase (folder).toStdString(),
                                        "--lock-name=tarvexk7-upgrader-test-signals" };
        args.insert (args.end(), row.command.begin(), row.command.end());

        DemoRun run (args);
        ASSERT_TRUE (run.started());

        // Within the probe's or the read's wait, and before their limits.
        juce::Thread::sleep (1200);
        run.signal (row.signalNumber);

        EXPECT_EQ (run.finish (15000), 130) << "(-2: still running) " << run.output;
        EXPECT_TRUE (run.output.contains ("Interrupted")) << run.output;
    }
}

// A unit that came in its boot-loader (an interrupted upgrade) and is stopped before the first frame
// of its recovery: a reset would only restart it into its boot-loader, and its return could never
// come. Nothing is sent; the run ends at once and says to recover it again.
TEST_F (StopSignals, ARecoveryStoppedBeforeItsFirstFrameSendsNothingAndEndsAtOnce)
{
    ASSERT_TRUE (demoProgram().existsAsFile());
    const auto bytes = makeImage (kImageSize, 7);
    work.getFile().createDirectory();
    const auto imageFile = work.getFile().getChildFile ("Tarvex_K7_KV_9.9.bin");
    ASSERT_TRUE (imageFile.replaceWithData (bytes.data(), bytes.size()));

    for (const auto stop : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE ("signal " + juce::String (stop));
        const auto report = work.getFile().getChildFile ("report.json");
        report.deleteFile();

        DemoRun run ({ demoProgram().getFullPathName().toStdString(), "--unit=interrupted", "--report=" + report.getFullPathName().toStdString(),
                       "--lock-name=tarvexk7-upgrader-test-signals", "upgrade", imageFile.getFullPathName().toStdString(), "--recover", "--yes" });
        ASSERT_TRUE (run.started());

        // The boot-loader is chosen; the pause before the first frame follows.
        ASSERT_TRUE (run.waitForOutput ("Boot-loader: ")) << run.output;
        run.signal (stop);

        EXPECT_EQ (run.finish(), 130) << "no wait for a return that cannot come: " << run.output;
        EXPECT_TRUE (run.output.contains ("--recover")) << run.output;

        const auto unit = juce::JSON::parse (report);
        ASSERT_TRUE (unit.isObject()) << run.output;
        EXPECT_EQ (unit["mode"].toString(), "bootloader");
        EXPECT_EQ ((int) unit["bytesReceived"], 0) << "nothing was sent";
        EXPECT_EQ ((int) unit["resetFrames"], 0);
    }
}

TEST_F (StopSignals, AStationStoppedDuringAUnitFinishesItAndLeavesNoUnitInItsBootloader)
{
    ASSERT_TRUE (demoProgram().existsAsFile());
    const auto bytes = makeImage (kImageSize, 6);
    work.getFile().createDirectory();
    const auto imageFile = work.getFile().getChildFile ("Tarvex_K7_KV_9.9.bin");
    ASSERT_TRUE (imageFile.replaceWithData (bytes.data(), bytes.size()));

    for (const auto stop : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE ("signal " + juce::String (stop));
        const auto reports = work.getFile().getChildFile ("units.json");
        const auto csv = work.getFile().getChildFile ("station.csv");
        reports.deleteFile();
        csv.deleteFile();

        DemoRun run ({ demoProgram().getFullPathName().toStdString(), "--units=5", "--report=" + reports.getFullPathName().toStdString(),
                       "--lock-name=tarvexk7-upgrader-test-signals", "--block-ms=20", "station", imageFile.getFullPathName().toStdString(), "--yes",
                       "--json", "--report", csv.getFullPathName().toStdString() });
        ASSERT_TRUE (run.started());

        // The first unit is done; the second is plugged in 1.5 s later (the demo's operator pulls
        // one and plugs the next) and takes seconds more: the stop comes during the second unit.
        ASSERT_TRUE (run.waitForOutput ("\"unit\": 1,")) << run.output;
        juce::Thread::sleep (2500);
        run.signal (stop);

        EXPECT_EQ (run.finish(), 130) << run.output;
        EXPECT_TRUE (run.output.contains ("\"event\": \"summary\"")) << run.output;
        EXPECT_TRUE (run.output.contains ("\"upgraded\": 2,")) << "the second unit was finished: " << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (csv.loadFileAsString().trim()).size(), 3) << "the header and a row per unit";

        const auto units = juce::JSON::parse (reports);
        ASSERT_TRUE (units.isArray()) << run.output;
        EXPECT_EQ (units.size(), 2) << "no unit after the stop";

        for (const auto& unit : *units.getArray())
            EXPECT_NE (unit["mode"].toString(), "bootloader");
    }
}

// A parallel station as a program: the lock held while its hub's units are in flight, a stop that
// lets each of them finish, and the lock free again at the end.
TEST_F (StopSignals, AParallelStationStoppedMidRunFinishesEveryUnitInFlightAndThenLetsTheLockGo)
{
    ASSERT_TRUE (demoProgram().existsAsFile());
    const auto bytes = makeImage (kImageSize, 8);
    work.getFile().createDirectory();
    const auto imageFile = work.getFile().getChildFile ("Tarvex_K7_KV_9.9.bin");
    ASSERT_TRUE (imageFile.replaceWithData (bytes.data(), bytes.size()));
    const auto reports = work.getFile().getChildFile ("hub.json");
    const auto csv = work.getFile().getChildFile ("hub.csv");
    const auto lockName = "tarvexk7-upgrader-test-" + juce::String (juce::Random::getSystemRandom().nextInt64());

    // Three units on the demo's hub, the second failing its write.
    DemoRun run ({ demoProgram().getFullPathName().toStdString(), "--hub=3", "--report=" + reports.getFullPathName().toStdString(),
                   "--lock-name=" + lockName.toStdString(), "--block-ms=20", "station", imageFile.getFullPathName().toStdString(), "--parallel",
                   "--yes", "--json", "--report", csv.getFullPathName().toStdString() });
    ASSERT_TRUE (run.started());
    ASSERT_TRUE (run.waitForOutput ("Station ready")) << run.output;

    // The hub is plugged in half a second later; each unit then restarts into its boot-loader.
    juce::Thread::sleep (2000);
    const auto other = zentor::makeSystemUpgradeLock (lockName);
    EXPECT_EQ (other->tryAcquire(), zentor::UpgradeLock::Attempt::busy) << "the station holds the lock while units are in flight";
    EXPECT_FALSE (run.output.contains ("\"event\": \"unit\"")) << "the stop comes while every unit is in flight: " << run.output;
    run.signal (SIGINT);

    EXPECT_EQ (run.finish(), 18) << run.output;
    EXPECT_TRUE (run.output.contains ("\"upgraded\": 2,")) << run.output;
    EXPECT_TRUE (run.output.contains ("\"failed\": 1,")) << run.output;
    EXPECT_TRUE (run.output.contains ("\"stopped\": true")) << run.output;
    EXPECT_EQ (juce::StringArray::fromLines (csv.loadFileAsString().trim()).size(), 4) << "the header and a row per unit";

    const auto units = juce::JSON::parse (reports);
    ASSERT_TRUE (units.isArray()) << run.output;
    ASSERT_EQ (units.size(), 3);

    for (const int i : { 0, 2 })
    {
        EXPECT_EQ ((*units.getArray())[i]["mode"].toString(), "normal") << "unit " << i + 1;
        EXPECT_EQ ((int) (*units.getArray())[i]["resetFrames"], 1) << "unit " << i + 1 << ": its own session's reset, none from another unit";
    }

    EXPECT_EQ ((int) (*units.getArray())[1]["resetFrames"], 1) << "the failed unit was reset at the end";
    EXPECT_EQ (other->tryAcquire(), zentor::UpgradeLock::Attempt::acquired) << "the lock is free once the station has ended";
    other->release();
    juce::File ("/tmp/" + lockName + ".lock").deleteFile();
}

#endif
