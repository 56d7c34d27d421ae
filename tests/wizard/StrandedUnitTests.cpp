#include "ConnectionFixture.h"
#include "LogFiles.h"
#include "TestImages.h"

#include "TestUnits.h"
#include "device/UpgradeSafety.h"
#include "upgrade/BootloaderUnits.h"

using namespace zentor;
using namespace zentor::testing;

// The window and a unit left in its boot-loader: finishing an interrupted upgrade from Connect,
// never sending to a second boot-loader or into another program's upgrade, and reaching at the
// end a unit that was only on its way into its boot-loader.

namespace
{

constexpr int kImageSize = 2000; // four blocks

struct StrandedUnit : public ConnectionFixture
{
    sim::SimulatedController& plugInInterruptedUnit (const juce::String& upgradePortName = kBootloaderPort)
    {
        return plugInUnit (interruptedUnitConfig (kImageSize, upgradePortName));
    }

    juce::File writeImage()
    {
        const auto bytes = makeImage (kImageSize, 3);
        imageFile.getFile().replaceWithData (bytes.data(), bytes.size());
        return imageFile.getFile();
    }

    /** Connect on the boot-loader's port, answering its question with the first button (true). */
    void connectToBootloader (bool finish, const char* port = kBootloaderPort)
    {
        prompts.questionAnswers.push_back (finish);
        connect (port);
    }

    int questionsAsked() const
    {
        return static_cast<int> (std::count_if (prompts.shown.begin(), prompts.shown.end(), [] (const auto& shown)
                                                { return shown.kind == "question"; }));
    }

    static int framesReceived (const sim::SimulatedController& unit) { return unit.getReport().getFramesReceived(); }

    juce::TemporaryFile imageFile { "Tarvex_K7_KV_2.0.bin" };
};

} // namespace

TEST_F (StrandedUnit, TheQuestionSaysWhatFinishingDoesAndCancelChangesNothing)
{
    auto& unit = plugInInterruptedUnit();
    makeWizard();

    connectToBootloader (false);

    ASSERT_EQ (questionsAsked(), 1);
    const auto& question = prompts.shown.back();
    EXPECT_EQ (question.title, "Firmware Upgrade");
    EXPECT_EQ (juce::StringArray::fromLines (question.message),
               juce::StringArray ({ "It looks like your device is already in firmware upgrade mode.",
                                    "If an upgrade was interrupted, you can finish it now. Only do this for a TarvexK7 (Kestrin Vale): "
                                    "it will get TarvexK7 firmware.",
                                    "Otherwise turn the device off and on and try again." }));
    EXPECT_EQ (question.choices, juce::StringArray ({ "Finish Upgrade", "Cancel" }));

    EXPECT_EQ (wizard->getCurrentStep(), -1);
    EXPECT_EQ (enabledSteps(), "Connect");
    EXPECT_EQ (wizard->getProductId().id(), kUnknownProductId);
    EXPECT_FALSE (wizard->isRecovering());
    EXPECT_EQ (title(), "TarvexK7 (Kestrin Vale) Upgrader V1.11");
    EXPECT_FALSE (upgradeLock.isHeld());
    EXPECT_EQ (framesReceived (unit), 0);
}

TEST_F (StrandedUnit, FinishUpgradeFlashesTheUnitBackIntoNormalModeWithoutEverOfferingErase)
{
    auto& unit = plugInInterruptedUnit();
    makeWizard();

    // A session made earlier, before any product was known, could not finish a TarvexK7: an
    // Activate dismissed at once leaves one behind, which the recovery replaces.
    activate (nullptr);
    ASSERT_NE (wizard->getMidiInputHandler(), nullptr);
    ASSERT_EQ (wizard->getMidiInputHandler()->getProductId().id(), kUnknownProductId);

    connectToBootloader (true);

    EXPECT_TRUE (wizard->isRecovering());
    EXPECT_EQ (wizard->getProductId().id(), kSupportedProductId);
    EXPECT_EQ (wizard->getCurrentStep(), 1);
    EXPECT_DOUBLE_EQ (wizard->getProgress(), 0.4);
    EXPECT_EQ (title(), kProductTitle);
    EXPECT_EQ (enabledSteps(), "Connect, Activate");
    EXPECT_TRUE (upgradeLock.isHeld()) << "the unit is in this window's care";

    // Activate dismissed, and Activate on a wrong port: back at step 1, still without Erase.
    activate (nullptr);
    EXPECT_EQ (enabledSteps(), "Connect, Activate");
    activate ("Zentor firmware upgrade 9");
    EXPECT_EQ (enabledSteps(), "Connect, Activate");
    EXPECT_TRUE (wizard->isRecovering());

    // Erase, should it be reached anyway, refuses the boot-loader.
    wizard->eraseClicked();
    EXPECT_EQ (framesReceived (unit), 0);
    EXPECT_EQ (unit.getReport().enterUpgradeMessages, 0);
    EXPECT_EQ (prompts.lastMessageBox()->message, juce::String (deviceFailureText (DeviceFailure::bootloaderPresent)));

    // The rest as usual: Activate, the image, Upgrade.
    connectToBootloader (true);
    activate (kBootloaderPort);
    ASSERT_EQ (wizard->getCurrentStep(), 2);
    EXPECT_EQ (enabledSteps(), "Activate, Select Version");
    ASSERT_NE (wizard->getMidiInputHandler(), nullptr);
    EXPECT_EQ (wizard->getMidiInputHandler()->getProductId().id(), kSupportedProductId);

    const auto image = writeImage();
    loadImageFile (*wizard->getMidiInputHandler(), image);
    wizard->setCurrentStep (3, StepHold::loadingImage);
    EXPECT_EQ (enabledSteps(), "Activate, Select Version, Upgrade");

    wizard->upgradeClicked();

    ASSERT_NE (prompts.lastMessageBox(), nullptr);
    EXPECT_EQ (prompts.lastMessageBox()->title, "Firmware Upgrade Success");
    EXPECT_FALSE (wizard->isRecovering());
    EXPECT_FALSE (upgradeLock.isHeld());
    EXPECT_EQ (enabledSteps(), "Connect");

    ASSERT_TRUE (unit.waitForMode (sim::ControllerMode::normal)) << "its application whole, the unit starts it";
    const auto report = unit.getReport();
    juce::MemoryBlock expected;
    image.loadFileAsData (expected);
    EXPECT_TRUE (std::equal (report.flash.begin(), report.flash.begin() + kImageSize, static_cast<const juce::uint8*> (expected.getData())));
    EXPECT_EQ (report.enterUpgradeMessages, 0);
    EXPECT_TRUE (report.protocolErrors.isEmpty()) << report.protocolErrors.joinIntoString ("; ");
}

TEST_F (StrandedUnit, AFailedRecoveryLeavesTheUnitInItsBootloaderReadyToTryAgain)
{
    auto& unit = plugInInterruptedUnit();
    sim::FaultPlan plan;
    plan.vanishInBlock = 2; // the cable is pulled during the third block
    unit.setFaultPlan (plan);
    makeWizard();

    connectToBootloader (true);
    activate (kBootloaderPort);
    loadImageFile (*wizard->getMidiInputHandler(), writeImage());
    wizard->upgradeClicked();

    EXPECT_EQ (prompts.lastMessageBox()->title, "Firmware Upgrade Error");
    EXPECT_FALSE (wizard->isRecovering());
    EXPECT_FALSE (upgradeLock.isHeld());

    // Plugged back in, and switched off and on for good measure: its boot-loader again.
    unit.plugIn();
    unit.powerCycle();
    ASSERT_EQ (unit.getMode(), sim::ControllerMode::bootloader);

    connectToBootloader (true);
    EXPECT_TRUE (wizard->isRecovering()) << "the unit can be finished again";
    EXPECT_EQ (enabledSteps(), "Connect, Activate");
}

TEST_F (StrandedUnit, FinishUpgradeNeedsOneUnitInItsBootloaderAndTheLock)
{
    struct Case
    {
        const char* what;
        int units;
        UpgradeLock::Attempt elsewhere;
        const char* message;
    };

    // clang-format off
    const Case cases[] {
        { "two units in their boot-loaders", 2, UpgradeLock::Attempt::acquired,    deviceFailureText (DeviceFailure::severalBootloaders) },
        { "another upgrade running",         1, UpgradeLock::Attempt::busy,        deviceFailureText (DeviceFailure::upgradeBusy) },
        { "no lock to be had",               1, UpgradeLock::Attempt::unavailable, deviceFailureText (DeviceFailure::upgradeLockUnavailable) },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        closeWizard();
        units.clear();
        prompts.shown.clear();
        upgradeLock.elsewhere = c.elsewhere;

        for (int i = 0; i < c.units; ++i)
            plugInInterruptedUnit (i == 0 ? kBootloaderPort : "Zentor firmware upgrade 2");

        makeWizard();
        connectToBootloader (true);

        ASSERT_NE (prompts.lastMessageBox(), nullptr);
        EXPECT_EQ (prompts.lastMessageBox()->message, juce::String (c.message));
        EXPECT_FALSE (wizard->isRecovering());
        EXPECT_EQ (wizard->getCurrentStep(), -1);
        EXPECT_EQ (enabledSteps(), "Connect");

        for (const auto& unit : units)
            EXPECT_EQ (framesReceived (*unit), 0);
    }

    upgradeLock.elsewhere = UpgradeLock::Attempt::acquired;
}

TEST_F (StrandedUnit, EraseSendsNothingBesideABootloaderOrIntoAnotherUpgrade)
{
    auto& unit = plugInUnit();
    makeWizard();
    connect (kUnitPort);
    ASSERT_EQ (wizard->getCurrentStep(), 0);

    // Another program's upgrade holds the lock.
    upgradeLock.elsewhere = UpgradeLock::Attempt::busy;
    wizard->eraseClicked();
    EXPECT_EQ (prompts.lastMessageBox()->message, juce::String (deviceFailureText (DeviceFailure::upgradeBusy)));
    EXPECT_EQ (wizard->getCurrentStep(), 0);
    upgradeLock.elsewhere = UpgradeLock::Attempt::acquired;

    // A unit left in its boot-loader beside it: the message would make a second port of its name.
    auto& stuck = plugInUnitInBootloader();
    wizard->eraseClicked();
    EXPECT_EQ (prompts.lastMessageBox()->message, juce::String (deviceFailureText (DeviceFailure::bootloaderPresent)));
    EXPECT_EQ (wizard->getCurrentStep(), 0);

    EXPECT_EQ (unit.getReport().enterUpgradeMessages, 0);
    EXPECT_EQ (ports.countSentMessages (kUnitPort), 0);
    EXPECT_EQ (framesReceived (stuck), 0);
}

TEST_F (StrandedUnit, ActivateRefusesAPortNameThatTwoUnitsShow)
{
    sim::ControllerConfig config;
    config.restartTimeMs = 0;
    auto& unit = plugInUnit (config);
    makeWizard();
    connectAndErase (unit);

    // A second unit comes up in its boot-loader under the same name before Activate.
    auto& second = plugInUnitInBootloader();
    activate (kBootloaderPort);

    EXPECT_EQ (wizard->getCurrentStep(), 1);
    ASSERT_NE (prompts.lastMessageBox(), nullptr);
    EXPECT_EQ (prompts.lastMessageBox()->message, juce::String (deviceFailureText (DeviceFailure::severalBootloaders)));
    EXPECT_TRUE (heldPorts().isEmpty()) << "neither unit's ports are opened: " << heldPorts().joinIntoString (", ");
    EXPECT_EQ (framesReceived (unit) + framesReceived (second), 0);
}

TEST_F (StrandedUnit, ClosingSendsNoResetIntoAnotherProgramsUpgrade)
{
    auto& stuck = plugInUnitInBootloader();
    makeWizard();
    upgradeLock.elsewhere = UpgradeLock::Attempt::busy;

    closeWizard();

    EXPECT_EQ (stuck.getReport().resetFrames, 0);
    EXPECT_EQ (ports.countSentMessages (kBootloaderPort), 0);
    EXPECT_EQ (stuck.getMode(), sim::ControllerMode::bootloader);
}

TEST_F (StrandedUnit, ClosingRightAfterEraseWaitsForTheBootloaderAndResetsIt)
{
    sim::ControllerConfig config;
    config.restartTimeMs = 400; // the wizard's fast clock is done with Erase's pause long before
    auto& unit = plugInUnit (config);
    makeWizard();

    connect (kUnitPort);
    wizard->eraseClicked();
    ASSERT_EQ (wizard->getCurrentStep(), 1);
    ASSERT_EQ (unit.getMode(), sim::ControllerMode::restarting) << "its boot-loader is not up yet";

    closeWizard();

    const auto report = unit.getReport();
    EXPECT_EQ (report.resetFrames, 1) << "the shutdown waited for the boot-loader's port";
    EXPECT_EQ (report.connectFrames + report.eraseFrames, 0);
    EXPECT_TRUE (unit.waitForMode (sim::ControllerMode::normal));
    EXPECT_FALSE (upgradeLock.isHeld());
}

// The same beside another unit's boot-loader in another socket, which Erase allows: that one is not
// the unit's arrival, so neither the quit nor the closing go ahead before the unit's own boot-loader
// is there to be reset.
TEST_F (StrandedUnit, ClosingRightAfterEraseBesideAnotherUnitsBootLoaderStillWaitsForItsOwn)
{
    sim::ControllerConfig otherConfig;
    otherConfig.socket = "1-2";
    otherConfig.startMode = sim::ControllerMode::bootloader;
    otherConfig.restartTimeMs = 0;
    plugInUnit (otherConfig);

    sim::ControllerConfig config;
    config.socket = "1-1";
    config.restartTimeMs = 400;
    auto& unit = plugInUnit (config);
    makeWizard();

    connect (kUnitPort);
    wizard->eraseClicked();
    ASSERT_EQ (wizard->getCurrentStep(), 1);
    ASSERT_EQ (unit.getMode(), sim::ControllerMode::restarting) << "its boot-loader is not up yet";

    auto quitWent = false;
    ASSERT_TRUE (wizard->deferQuitWhileUpgrading ([&]
                                                  { quitWent = true; }))
        << "the other unit's boot-loader is not taken for this unit's";
    EXPECT_FALSE (quitWent);

    closeWizard();

    const auto report = unit.getReport();
    EXPECT_EQ (report.resetFrames, 1) << "the shutdown waited for the unit's own boot-loader";
    EXPECT_TRUE (unit.waitForMode (sim::ControllerMode::normal));
}

// A quit right after Erase, before the unit shows its boot-loader: the window stays live and says
// what it waits for, and quits once the port is there, so that the reset at closing reaches it.
TEST_F (StrandedUnit, AQuitRightAfterEraseWaitsInSightForTheBootloaderThenQuits)
{
    sim::ControllerConfig config;
    config.restartTimeMs = 400;
    auto& unit = plugInUnit (config);
    makeWizard();
    connect (kUnitPort);
    wizard->eraseClicked();
    ASSERT_EQ (unit.getMode(), sim::ControllerMode::restarting);

    auto quitWithBootloaderListed = -1;
    ASSERT_TRUE (wizard->deferQuitWhileUpgrading ([&]
                                                  { quitWithBootloaderListed = countBootloaderUnits (ports); }));
    EXPECT_EQ (wizard->getStatusText(), FirmwareUpgradeComponent::kQuitAwaitingBootloaderText);
    EXPECT_EQ (enabledSteps(), "") << "nothing to click while the window waits to close";

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (quitWithBootloaderListed < 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (quitWithBootloaderListed, 1) << "the quit went ahead once the boot-loader was there";

    closeWizard();
    EXPECT_EQ (unit.getReport().resetFrames, 1);
    EXPECT_TRUE (unit.waitForMode (sim::ControllerMode::normal));
}

// A quit held during the flash goes ahead once the flash and its reset are done: the closing does
// not wait for the boot-loader that Erase once expected, which the flashed unit will never show again.
TEST_F (StrandedUnit, AQuitDuringTheFlashClosesOnceTheFlashAndItsResetAreDone)
{
    sim::ControllerConfig config;
    config.restartTimeMs = 0;
    auto& unit = plugInUnit (config);
    makeWizard();
    connectAndErase (unit);
    activate (kBootloaderPort);
    loadImageFile (*wizard->getMidiInputHandler(), writeImage());

    // Each block takes the unit a moment: the session polls while it writes.
    sim::FaultPlan plan;
    plan.blockServiceMs = 5;
    unit.setFaultPlan (plan);

    auto asked = false;
    auto quit = false;
    clock.onPoll = [&]
    {
        if (! asked && wizard->getStatusText() == "Installing...")
            asked = wizard->deferQuitWhileUpgrading ([&]
                                                     { quit = true; });
    };

    wizard->upgradeClicked();
    clock.onPoll = nullptr;
    EXPECT_TRUE (asked);
    EXPECT_TRUE (quit) << "carried out once the session ended";
    ASSERT_TRUE (unit.waitForMode (sim::ControllerMode::normal));

    clock.pauses.clear();
    closeWizard();
    EXPECT_TRUE (clock.lengths().empty()) << "the closing waited for a boot-loader: " << clock.lengths().size() << " pauses";
    EXPECT_EQ (unit.getReport().resetFrames, 1) << "the session's own reset, and no other";
}

TEST_F (StrandedUnit, TheWindowLeavesALogOfEachUpgrade)
{
    const juce::TemporaryFile logs;
    platform.upgradeLogFolder = logs.getFile();

    // A whole upgrade.
    sim::ControllerConfig config;
    config.restartTimeMs = 0;
    auto& unit = plugInUnit (config);
    makeWizard();
    connectAndErase (unit);
    activate (kBootloaderPort);
    const auto image = writeImage();
    loadImageFile (*wizard->getMidiInputHandler(), image);
    wizard->upgradeClicked();
    ASSERT_EQ (prompts.lastMessageBox()->title, "Firmware Upgrade Success");

    // One that fails in its write, and one closed right after Erase.
    ASSERT_TRUE (unit.waitForMode (sim::ControllerMode::normal));
    sim::FaultPlan plan;
    plan.replyFaults.push_back (sim::FaultPlan::noReplyTo (sim::FrameKind::block));
    unit.setFaultPlan (plan);
    connectAndErase (unit);
    activate (kBootloaderPort);
    loadImageFile (*wizard->getMidiInputHandler(), image);
    wizard->upgradeClicked();
    ASSERT_EQ (prompts.lastMessageBox()->title, "Firmware Upgrade Error");
    EXPECT_TRUE (prompts.lastMessageBox()->message.startsWith ("Could not write new firmware\n\nThe log of this upgrade, for Zentor's support: "
                                                               + logs.getFile().getFullPathName()))
        << prompts.lastMessageBox()->message;

    // Switched off and on, it runs its old firmware again; sent into its boot-loader, then the
    // window closes.
    unit.setFaultPlan ({});
    unit.powerCycle();
    connectAndErase (unit);
    closeWizard();

    const auto files = logs.getFile().findChildFiles (juce::File::findFiles, false, "*.log");
    ASSERT_EQ (files.size(), 3) << "one log per upgrade begun";

    // clang-format off
    const std::vector<juce::StringArray> expected {
        { "window", "MIDI outputs: \"TARVEX K7 Kestrin Vale\"", "controller chosen: \"TARVEX K7 Kestrin Vale\"",
          "enter-upgrade-mode message sent to \"TARVEX K7 Kestrin Vale\"", "Activate: \"Zentor firmware upgrade\", ports open",
          "stage connect: Connecting...", "stage write: Installing...", "frames sent 7, replies received 7", "result: upgraded",
          "the unit: flashed and reset" },
        { "stage write: Installing...", "result: failed: Could not write new firmware", "the unit: left in its boot-loader" },
        { "enter-upgrade-mode message sent", "reset at closing: \"Zentor firmware upgrade\"", "the unit: sent the reset frame at closing" },
    };
    // clang-format on

    // Each upgrade's account is in a log of its own.
    for (const auto& lines : expected)
    {
        SCOPED_TRACE (lines.joinIntoString (" | "));
        EXPECT_EQ (countLogsHolding (files, lines), 1);
    }

    for (const auto& file : files)
    {
        const auto text = file.loadFileAsString();
        EXPECT_TRUE (text.contains ("TarvexK7 Upgrader 1.11 (build ")) << text;
        EXPECT_FALSE (text.contains (image.getParentDirectory().getFullPathName())) << "no folder of the user's: " << text;
    }
}
