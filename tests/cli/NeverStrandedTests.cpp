#include "CliFixture.h"

#include "TestUnits.h"
#include "device/UpgradeSafety.h"
#include "upgrade/LeftoverReset.h"

#include <thread>

using namespace zentor;
using namespace zentor::testing;

// What the command line does so that no unit is ever left in its boot-loader by it, and what it
// offers for one that was: a stop that comes at any moment, the recovery of an interrupted upgrade,
// the machine-wide lock, two boot-loaders at once, the pauses before the first frame, and a reset
// that says where each unit ended up.

namespace
{

constexpr int kImageSize = 3000; // six blocks

struct NeverStranded : public CliFixture
{
    sim::SimulatedController& plugInInterruptedUnit (const juce::String& upgradePortName = kBootloaderPort)
    {
        return plugInUnit (interruptedUnitConfig (kImageSize, upgradePortName, 50));
    }

    /** Sets the stop flag from another thread once `condition` holds for the unit, as a person
        pressing Ctrl+C at that moment. */
    std::thread stopWhen (sim::SimulatedController& unit, std::function<bool (const sim::ControllerReport&)> condition)
    {
        return std::thread ([this, &unit, condition]
                            {
                                if (unit.waitFor (condition))
                                    interrupted = true; });
    }

    static int framesReceived (const sim::SimulatedController& unit) { return unit.getReport().getFramesReceived(); }
};

} // namespace

TEST_F (NeverStranded, AStopWhileTheUnitEntersItsBootloaderRestartsItWithNothingWritten)
{
    sim::ControllerConfig config;
    config.restartTimeMs = 400;
    config.completeApplicationSize = kImageSize;
    auto& unit = plugInUnit (config);

    auto user = stopWhen (unit, [] (const auto& report)
                          { return report.enterUpgradeMessages == 1; });
    const auto status = run ({ "--json", "upgrade", writeImage (kImageSize).getFullPathName(), "--yes" });
    user.join();

    EXPECT_EQ (status, 130) << errors();
    const auto report = unit.getReport();
    EXPECT_EQ (report.mode, sim::ControllerMode::normal) << "the run waited for the boot-loader, reset it and waited for the unit";
    EXPECT_EQ (report.bootloaderStarts, 1);
    EXPECT_EQ (report.connectFrames + report.eraseFrames, 0) << "no flash was started";
    EXPECT_TRUE (report.blocksWritten.empty());
    EXPECT_EQ (report.resetFrames, 1);
    EXPECT_TRUE (report.applicationComplete);
    EXPECT_TRUE (json()["message"].toString().contains ("back in normal mode")) << errors();
}

TEST_F (NeverStranded, AUnitWhoseBootloaderNeverShowsIsReportedWithTheWayBack)
{
    sim::ControllerConfig config;
    config.bootloaderNeverAppears = true;
    plugInUnit (config);
    deadlines.bootloaderMs = 300;

    EXPECT_EQ (run ({ "upgrade", writeImage (kImageSize).getFullPathName(), "--yes" }), 7);
    EXPECT_TRUE (errors().contains ("tarvexk7-upgrade reset")) << errors();
    EXPECT_FALSE (lock.isHeld()) << "the run let the lock go";
}

TEST_F (NeverStranded, AnInterruptedUpgradeIsFinishedWithRecover)
{
    auto& unit = plugInInterruptedUnit();
    const auto image = writeImage (kImageSize);

    // Switched off and on, the unit is still in its boot-loader: only a flash brings it back.
    unit.powerCycle();
    ASSERT_EQ (unit.getMode(), sim::ControllerMode::bootloader);

    // Without --recover the refusal says what to do.
    EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes" }), 4);
    EXPECT_TRUE (errors().contains ("--recover")) << errors();
    EXPECT_EQ (framesReceived (unit), 0);

    // Asked on a terminal, the question says what the unit will get.
    inputIsTerminal = true;
    answer = "no\n";
    EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--recover" }), 3);
    EXPECT_TRUE (errors().contains ("will get TarvexK7 (Kestrin Vale) firmware")) << errors();
    EXPECT_TRUE (errors().contains ("Finish the upgrade?")) << errors();
    EXPECT_EQ (framesReceived (unit), 0);

    ASSERT_EQ (run ({ "--json", "upgrade", image.getFullPathName(), "--recover", "--yes" }), 0) << errors();

    const auto report = unit.getReport();
    EXPECT_TRUE (flashHolds (report, image));
    EXPECT_EQ (report.mode, sim::ControllerMode::normal);
    EXPECT_EQ (report.enterUpgradeMessages, 0) << "a boot-loader is never sent the enter-upgrade-mode message";
    EXPECT_TRUE (report.protocolErrors.isEmpty()) << report.protocolErrors.joinIntoString ("; ");

    const auto document = json();
    EXPECT_TRUE ((bool) document["recovery"]);
    EXPECT_EQ (document["bootloader"]["name"].toString(), kBootloaderPort);
    EXPECT_FALSE (lock.isHeld());
}

TEST_F (NeverStranded, RecoverRefusesWhatItCannotTellApart)
{
    struct Case
    {
        const char* what;
        std::function<void()> plugIn;
        juce::StringArray extraArgs;
        int exitCode;
        const char* errorHas;
    };

    // clang-format off
    const Case cases[] {
        { "no unit in its boot-loader", [this] { plugInUnit(); }, {}, 7, "nothing to finish" },
        { "two units in their boot-loaders", [this] { plugInInterruptedUnit(); plugInInterruptedUnit(); }, {}, 16,
          "More than one device is in firmware upgrade mode" },
        { "two, under different names", [this] { plugInInterruptedUnit(); plugInInterruptedUnit ("Zentor firmware upgrade 2"); }, {}, 16,
          "Leave only the unit to upgrade connected" },
        { "another port named", [this] { plugInInterruptedUnit(); }, { "--port", "Zentor firmware upgrade 2" }, 4,
          "is not the port of the controller waiting in its boot-loader" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        units.clear();
        c.plugIn();

        juce::StringArray args { "upgrade", writeImage (kImageSize).getFullPathName(), "--recover", "--yes" };
        args.addArray (c.extraArgs);
        EXPECT_EQ (run (args), c.exitCode) << errors();
        EXPECT_TRUE (errors().contains (c.errorHas)) << errors();

        for (const auto& unit : units)
            EXPECT_EQ (framesReceived (*unit) + unit->getReport().enterUpgradeMessages, 0) << "nothing was sent";
    }
}

TEST_F (NeverStranded, OneUpgradeAtATimeOnAComputer)
{
    auto& unit = plugInUnit();
    const auto image = writeImage (kImageSize);

    // clang-format off
    const std::pair<UpgradeLock::Attempt, const char*> cases[] {
        { UpgradeLock::Attempt::busy,        "Another firmware upgrade is running on this computer." },
        { UpgradeLock::Attempt::unavailable, "upgrade lock could not be opened" },
    };
    // clang-format on

    for (const auto& [elsewhere, text] : cases)
    {
        SCOPED_TRACE (text);
        lock.elsewhere = elsewhere;

        EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes" }), 15);
        EXPECT_TRUE (errors().contains (text)) << errors();
        EXPECT_TRUE (errors().contains ("Nothing was sent")) << errors();
        EXPECT_EQ (ports.countSentMessages (kUnitPort), 0);

        // A reset takes the lock too: another program's unit is in its boot-loader on purpose.
        auto& stuck = plugInUnitInBootloader();
        EXPECT_EQ (run ({ "reset" }), 15);
        EXPECT_EQ (stuck.getReport().resetFrames, 0);
        EXPECT_EQ (ports.countSentMessages (kBootloaderPort), 0);
        units.pop_back();
    }

    lock.elsewhere = UpgradeLock::Attempt::acquired;
    ASSERT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes" }), 0) << errors();
    EXPECT_EQ (lock.acquisitions, 1);
    EXPECT_FALSE (lock.isHeld()) << "let go once the unit is back";
    EXPECT_TRUE (flashHolds (unit.getReport(), image));
}

TEST_F (NeverStranded, ABootloaderBesideTheUnitOrASecondOneAtTheFlashIsNeverGuessedAt)
{
    const auto image = writeImage (kImageSize);

    // Already there before anything is sent: the unit's own boot-loader would bear the same name.
    {
        auto& unit = plugInUnit();
        auto& stuck = plugInUnitInBootloader();
        EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes" }), 16);
        EXPECT_TRUE (errors().contains (deviceFailureText (DeviceFailure::bootloaderPresent))) << errors();
        EXPECT_EQ (unit.getReport().enterUpgradeMessages, 0);
        EXPECT_EQ (framesReceived (stuck), 0);
        units.clear();
    }

    // A second unit enters its boot-loader while the first restarts into its own: at the moment
    // the session would open the port, two carry the name. Neither gets a frame of the flash; both
    // are restarted at the end, as every boot-loader is.
    {
        sim::ControllerConfig config;
        config.restartTimeMs = 200;
        auto& unit = plugInUnit (config);
        std::unique_ptr<sim::SimulatedController> second;

        std::thread plugger ([&]
                             {
                                 if (unit.waitFor ([] (const auto& report)
                                                   { return report.enterUpgradeMessages == 1; }))
                                 {
                                     auto secondConfig = config;
                                     secondConfig.startMode = sim::ControllerMode::bootloader;
                                     second = std::make_unique<sim::SimulatedController> (ports, secondConfig);
                                 } });

        const auto status = run ({ "upgrade", image.getFullPathName(), "--yes" });
        plugger.join();

        EXPECT_EQ (status, 16) << errors();
        EXPECT_TRUE (errors().contains (deviceFailureText (DeviceFailure::severalBootloaders))) << errors();
        ASSERT_NE (second, nullptr);

        for (auto* each : { &unit, second.get() })
        {
            const auto report = each->getReport();
            EXPECT_EQ (report.connectFrames + report.eraseFrames, 0);
            EXPECT_TRUE (report.blocksWritten.empty());
            EXPECT_EQ (report.resetFrames, 1);
            EXPECT_TRUE (each->waitForMode (sim::ControllerMode::normal));
        }

        second.reset();
    }
}

// Where each unit sits in its own USB socket, the unit is followed through its restart by its
// socket: another unit's boot-loader, there before the upgrade or arriving during the restart, is
// told apart by its socket, left alone, and no reason to refuse.
TEST_F (NeverStranded, AUnitFollowedByItsSocketIsFlashedBesideAnotherUnitsBootLoader)
{
    const auto image = writeImage (kImageSize);

    for (const auto arrivesDuringTheRestart : { false, true })
    {
        SCOPED_TRACE (arrivesDuringTheRestart ? "the other arrives during the restart" : "the other is there first");
        units.clear();

        sim::ControllerConfig config;
        config.socket = "1-1";
        config.restartTimeMs = 200;
        auto& unit = plugInUnit (config);

        auto otherConfig = config;
        otherConfig.socket = "1-2";
        otherConfig.startMode = sim::ControllerMode::bootloader;
        std::unique_ptr<sim::SimulatedController> other;

        if (! arrivesDuringTheRestart)
            other = std::make_unique<sim::SimulatedController> (ports, otherConfig);

        std::thread plugger ([&]
                             {
                                 if (arrivesDuringTheRestart && unit.waitFor ([] (const auto& report)
                                                                              { return report.enterUpgradeMessages == 1; }))
                                     other = std::make_unique<sim::SimulatedController> (ports, otherConfig); });

        const auto status = run ({ "upgrade", image.getFullPathName(), "--yes" });
        plugger.join();

        EXPECT_EQ (status, 0) << errors();
        EXPECT_EQ (unit.getReport().blocksWritten.size(), static_cast<size_t> ((kImageSize + 511) / 512));
        EXPECT_TRUE (unit.waitForMode (sim::ControllerMode::normal));

        ASSERT_NE (other, nullptr);
        const auto report = other->getReport();
        EXPECT_EQ (framesReceived (*other), 0) << "the other unit's boot-loader is not this run's";
        EXPECT_EQ (report.resetFrames, 0);
        other.reset();
    }
}

// Twins, whose ports bear one name, are chosen by their USB sockets: in normal mode, and waiting in
// their boot-loaders for a recovery. The twin that was not chosen gets nothing.
TEST_F (NeverStranded, PortTakesASocketToChooseOneOfTwins)
{
    const auto image = writeImage (kImageSize);
    const auto blocks = static_cast<size_t> ((kImageSize + 511) / 512);

    sim::ControllerConfig config;
    config.restartTimeMs = 0;
    config.socket = "1-1";
    auto& first = plugInUnit (config);
    config.socket = "1-2";
    auto& second = plugInUnit (config);

    EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes" }), 4);
    EXPECT_TRUE (errors().contains ("usb:1-1") && errors().contains ("usb:1-2")) << "the sockets to choose from are named: " << errors();
    EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes", "--port", "usb:1-9" }), 4);
    EXPECT_EQ (first.getReport().enterUpgradeMessages + second.getReport().enterUpgradeMessages, 0);

    EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--yes", "--port", "usb:1-2", "--json" }), 0) << errors();
    EXPECT_EQ (second.getReport().blocksWritten.size(), blocks);
    EXPECT_EQ (first.getReport().enterUpgradeMessages, 0);
    EXPECT_EQ (framesReceived (first), 0);
    EXPECT_EQ (json()["controller"]["socket"].toString(), "usb:1-2");

    // Both interrupted, both in their boot-loaders: without a socket the recovery refuses; with one
    // it finishes that unit alone.
    units.clear();
    const auto interruptedUnit = [this] (const juce::String& socket) -> sim::SimulatedController&
    {
        auto unitConfig = interruptedUnitConfig (kImageSize);
        unitConfig.socket = socket;
        return plugInUnit (unitConfig);
    };
    auto& stuckFirst = interruptedUnit ("1-1");
    auto& stuckSecond = interruptedUnit ("1-2");

    EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--recover", "--yes" }), 16);
    EXPECT_EQ (run ({ "upgrade", image.getFullPathName(), "--recover", "--yes", "--port", "usb:1-1" }), 0) << errors();
    EXPECT_EQ (stuckFirst.getReport().blocksWritten.size(), blocks);
    EXPECT_TRUE (stuckFirst.waitForMode (sim::ControllerMode::normal));
    EXPECT_EQ (framesReceived (stuckSecond), 0);
}

TEST_F (NeverStranded, TheFirstFrameWaitsAsLongAsTheWindowsPausesDo)
{
    // The connect frame comes no sooner than 1,200 ms after the enter-upgrade-mode message (the
    // Erase step's pause) and 500 ms after the boot-loader's port appeared (the Activate step's):
    // a quick restart meets the first rule, a slow one the second.
    for (const auto restartMs : { 0, 1100 })
    {
        SCOPED_TRACE ("restart of " + juce::String (restartMs) + " ms");
        units.clear();
        ports.clearSentMessages();

        sim::ControllerConfig config;
        config.restartTimeMs = restartMs;
        plugInUnit (config);

        std::atomic<bool> done { false };
        double entered = 0.0, listed = 0.0, connected = 0.0;

        // Watches as a stopwatch would, every fraction of a millisecond.
        std::thread watch ([&]
                           {
                               while (! done)
                               {
                                   const auto now = juce::Time::getMillisecondCounterHiRes();

                                   if (entered == 0.0 && ports.countSentMessages (kUnitPort) > 0)
                                       entered = now;

                                   if (listed == 0.0 && ports.getOutputNames().contains (kBootloaderPort))
                                       listed = now;

                                   if (connected == 0.0 && ports.countSentMessages (kBootloaderPort) > 0)
                                       connected = now;

                                   std::this_thread::sleep_for (std::chrono::microseconds (200));
                               } });

        const auto status = run ({ "upgrade", writeImage (kImageSize).getFullPathName(), "--yes" });
        done = true;
        watch.join();

        ASSERT_EQ (status, 0) << errors();
        ASSERT_GT (entered, 0.0);
        ASSERT_GT (listed, 0.0);
        ASSERT_GT (connected, 0.0);

        // Each moment is seen a little after it happens, so the gaps seen may be a little short.
        constexpr double kWatchSlackMs = 3.0;
        EXPECT_GE (connected - entered, 1200.0 - kWatchSlackMs);
        EXPECT_GE (connected - listed, 500.0 - kWatchSlackMs);
        EXPECT_LT (connected - juce::jmax (entered + 1200.0, listed + 500.0), 250.0) << "and not much later";
    }
}

TEST_F (NeverStranded, ResetSaysWhereEachUnitEndedUp)
{
    sim::ControllerConfig whole;
    whole.startMode = sim::ControllerMode::bootloader;
    whole.restartTimeMs = 50;
    auto& backToNormal = plugInUnit (whole);
    auto& cutShort = plugInInterruptedUnit ("Zentor firmware upgrade 2");
    const auto refusing = ports.addRefusingPort ("Zentor firmware upgrade 3");

    EXPECT_EQ (run ({ "--json", "reset" }), 19) << errors();

    EXPECT_TRUE (backToNormal.waitForMode (sim::ControllerMode::normal));
    EXPECT_EQ (cutShort.getMode(), sim::ControllerMode::bootloader);
    EXPECT_EQ (cutShort.getReport().bootloaderStarts, 2) << "it restarted, into its boot-loader again";

    const auto document = json();
    ASSERT_TRUE (document["ports"].isArray());
    ASSERT_EQ (document["ports"].size(), 3);

    // clang-format off
    const std::pair<const char*, const char*> expected[] {
        { "Zentor firmware upgrade",   "normal" },
        { "Zentor firmware upgrade 2", "bootloader" },
        { "Zentor firmware upgrade 3", "notOpened" },
    };
    // clang-format on

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (document["ports"][i]["name"].toString(), expected[i].first);
        EXPECT_EQ (document["ports"][i]["result"].toString(), expected[i].second);
    }

    EXPECT_TRUE (errors().contains ("is back in normal mode")) << errors();
    EXPECT_TRUE (errors().contains ("--recover")) << errors();
    EXPECT_TRUE (errors().contains ("Could not open the MIDI output \"Zentor firmware upgrade 3\"")) << errors();
    EXPECT_FALSE (lock.isHeld());

    // Only units that came back in normal mode: a success.
    units.clear();
    ports.unplug (refusing);
    plugInUnit (whole);
    EXPECT_EQ (run ({ "reset" }), 0) << errors();
}

TEST_F (NeverStranded, TheResetOfBootloadersSendsNothingWhileAnotherProgramHoldsTheLock)
{
    auto& stuck = plugInUnitInBootloader();
    lock.elsewhere = UpgradeLock::Attempt::busy;

    const auto reset = resetBootloaderPorts ({ ports, *clock, lock, {} });

    EXPECT_EQ (reset.lock, UpgradeLock::Attempt::busy);
    EXPECT_TRUE (reset.reset.isEmpty());
    EXPECT_EQ (ports.countSentMessages (kBootloaderPort), 0);
    EXPECT_EQ (stuck.getReport().resetFrames, 0);
}
