/*
 * Drives the wizard's Upgrade step against a simulated boot-loader, from the first frame to the
 * result box. A test plugs in a unit with a fault plan, activates its port, loads an image and
 * calls upgradeClicked, which returns when the session has ended. What happens in between is seen
 * through onPoll, the recorded polls and prompts.onMessageBox, so those hooks must be set before
 * the click. Success and failure alike must bring the wizard back to its start, which
 * expectBackAtStart checks.
 */
#include "UploadFixture.h"

using namespace zentor;
using namespace zentor::testing;

namespace
{

using UpgradeStep = UploadFixture;

/** The same, on the real clock: each reply wait runs once at its true length here. */
struct UpgradeStepRealTime : public UploadFixture
{
    UpgradeStepRealTime()
        : UploadFixture (1)
    {}
};

// Reads the button components themselves, not the rule behind them, so it also catches a wizard
// that forgot to apply the rule.
std::vector<bool> enabledButtons (FirmwareUpgradeComponent& wizard)
{
    std::vector<bool> enabled;

    for (int i = 0; i < kStepCount; ++i)
        enabled.push_back (wizard.getStepButton (i).isEnabled());

    return enabled;
}

void expectBackAtStart (FirmwareUpgradeComponent& wizard)
{
    EXPECT_EQ (wizard.getCurrentStep(), -1);
    EXPECT_EQ (wizard.getProgress(), 0.0);
    EXPECT_EQ (enabledButtons (wizard), (std::vector<bool> { true, false, false, false, false }));
    EXPECT_TRUE (wizard.getControllerDeviceName().isEmpty());
    EXPECT_TRUE (wizard.getBootloaderDeviceName().isEmpty());
    EXPECT_EQ (wizard.getStatusText(), "Firmware Upgrade");
    // The session object outlives the upgrade, but with both ports closed. A failed ASSERT leaves
    // only this helper, not the calling test, so it guards just the two lines after it.
    ASSERT_NE (wizard.getMidiInputHandler(), nullptr);
    EXPECT_FALSE (wizard.getMidiInputHandler()->isInputOpen());
    EXPECT_FALSE (wizard.getMidiInputHandler()->isOutputOpen());
}

} // namespace

TEST_F (UpgradeStep, SuccessIsAnInformationBoxAndTheWizardStartsOver)
{
    sim::FaultPlan plan;
    plan.commandServiceMs = 3; // the answers come once the session waits for them
    plan.blockServiceMs = 3;
    plugInBootloader (plan);
    // The image is made twice, once for the file and once for the comparison, which relies on
    // makeImage giving the same bytes for the same size.
    loadImageFile (activate(), writeImage (makeImage (3000)));
    const auto image = makeImage (3000);

    // One poll with a button enabled makes this false for good. It would also stay true if no poll
    // ever ran, which is why polls is checked for content below.
    bool buttonsLockedDuringUpload = true;
    onPoll = [&]
    { buttonsLockedDuringUpload &= enabledButtons (*wizard) == std::vector<bool> (5, false); };

    // Taken while the box is up, because the wizard is back at 0.0 once upgradeClicked returns.
    // The start value of -1.0 fails the check if no box appears.
    double progressWhenBoxShown = -1.0;
    prompts.onMessageBox = [&] (const auto&)
    { progressWhenBoxShown = wizard->getProgress(); };

    wizard->upgradeClicked();

    const auto boxes = prompts.messageBoxes();
    ASSERT_EQ (boxes.size(), 1u);
    const auto& box = boxes.front();
    EXPECT_EQ (box.boxKind, MessageBoxKind::information);
    EXPECT_EQ (box.title, "Firmware Upgrade Success");
    EXPECT_EQ (box.message, "Your firmware has been upgraded!");
    EXPECT_GT (progressWhenBoxShown, 0.99);
    EXPECT_LE (progressWhenBoxShown, 1.0) << "the bar shows a percentage, not an endless spin";
    EXPECT_TRUE (buttonsLockedDuringUpload);
    EXPECT_FALSE (polls.empty());

    expectFlashHolds (image);
    expectBackAtStart (*wizard);
    EXPECT_TRUE (unit->waitForMode (sim::ControllerMode::normal));
}

// The three cases follow the order of the session's checks: input port, output port, then image.
// Each gets one check further than the last.
TEST_F (UpgradeStep, FailuresOfThePortsAndTheImageAreWarnings)
{
    // No session yet: the step makes one, which has no ports.
    makeWizard();
    wizard->upgradeClicked();
    ASSERT_NE (prompts.lastMessageBox(), nullptr);
    EXPECT_EQ (prompts.lastMessageBox()->boxKind, MessageBoxKind::warning);
    EXPECT_EQ (prompts.lastMessageBox()->title, "Firmware Upgrade Error");
    EXPECT_EQ (prompts.lastMessageBox()->message, "No MIDI Input device is open");
    expectBackAtStart (*wizard);

    // An input without its output.
    sim::EndpointLayout inputOnly = sim::EndpointLayout::named ("Zentor firmware upgrade");
    inputOnly.hasOutput = false;
    ports.plugIn (inputOnly);
    activate();
    wizard->upgradeClicked();
    EXPECT_EQ (prompts.lastMessageBox()->message, "No MIDI Output device is open");
    expectBackAtStart (*wizard);
    ports.unplug (1);

    // Ports, but no image.
    plugInBootloader();
    activate();
    wizard->upgradeClicked();
    EXPECT_EQ (prompts.lastMessageBox()->message, "Wrong file size, or cannot find this file!");
    expectBackAtStart (*wizard);
    // The missing image is noticed before the first frame goes out, so the unit has not been
    // touched.
    EXPECT_EQ (unit->getReport().bytesReceived, 0);
}

TEST_F (UpgradeStep, TheBarNeverGoesBeyondFullForAnImageThatIsNotAWholeNumberOfBlocks)
{
    // 1000 bytes: the last block reports 1024 of 1003. Above 1.0 the bar would spin with no
    // percentage through "Resetting..." and the result box.
    sim::FaultPlan plan;
    plan.commandServiceMs = 3; // the reset's wait has polls in which the bar is seen
    plugInBootloader (plan);
    loadImageFile (activate(), writeImage (makeImage (1000)));

    double progressWhenBoxShown = -1.0;
    prompts.onMessageBox = [&] (const auto&)
    { progressWhenBoxShown = wizard->getProgress(); };

    wizard->upgradeClicked();

    ASSERT_EQ (prompts.lastMessageBox()->title, "Firmware Upgrade Success");
    // Uncapped, the bar would stand at 1024 / 1003, about 1.02.
    EXPECT_DOUBLE_EQ (progressWhenBoxShown, 1.0);

    // Without this flag the test would pass even if no poll fell within the reset stage.
    bool resettingSeen = false;

    for (const auto& poll : polls)
    {
        EXPECT_LE (poll.progress, 1.0) << poll.status;

        if (poll.status == "Resetting...")
        {
            resettingSeen = true;
            EXPECT_DOUBLE_EQ (poll.progress, 1.0);
        }
    }

    EXPECT_TRUE (resettingSeen);
}

TEST_F (UpgradeStepRealTime, EachDeviceFailureIsShownAfterItsFullWait)
{
    using sim::FrameKind;

    const struct
    {
        FrameKind silent;
        // Which frame of that kind goes unanswered, counted from 0: kEvery silences them all,
        // while 1 lets the first block through and silences the second of the image's three.
        int index;
        int minimumMs;
        const char* message;
    } cases[] {
        { FrameKind::connect, sim::ReplyFault::kEvery, 5940, "Could not connect to hardware" },
        { FrameKind::erase, sim::ReplyFault::kEvery, 5940, "Could not erase existing firmware" },
        { FrameKind::block, 1, 6930 - 33, "Could not write new firmware" }, // block 0's wait left one poll
        { FrameKind::reset, sim::ReplyFault::kEvery, 5940, "Could not reset the device" },
    };

    for (const auto& c : cases)
    {
        sim::FaultPlan plan;
        plan.replyFaults.push_back (sim::FaultPlan::noReplyTo (c.silent, c.index));
        plugInBootloader (plan);
        loadImageFile (activate(), writeImage (makeImage (1536)));

        // The wait for the silent frame begins when the frame's stage starts polling.
        juce::uint32 waitStarted = 0;
        // Zero stands for "not started", so only the first poll sets the time. This is enough for
        // the connect frame, as no other wait comes before it.
        onPoll = [&]
        { if (waitStarted == 0) waitStarted = juce::Time::getMillisecondCounter(); };
        juce::uint32 failedAt = 0;
        prompts.onMessageBox = [&] (const auto&)
        { failedAt = juce::Time::getMillisecondCounter(); };

        if (c.silent != FrameKind::connect)
        {
            // Count from the silent frame's own wait: skip the polls of the frames before it.
            onPoll = [&, kind = c.silent]
            {
                // The unit's own report tells when the silent frame has arrived. For a block, one
                // block written is not enough, since that is already true during block 0; the
                // total must also reach 34 + 2 * 530 = 1094 bytes.
                const auto report = unit->getReport();
                const auto reached = kind == FrameKind::erase ? report.eraseFrames > 0
                    : kind == FrameKind::reset                ? report.resetFrames > 0
                                                              : report.blocksWritten.size() >= 1 && report.bytesReceived >= 34 + 2 * 530;

                if (reached && waitStarted == 0)
                    waitStarted = juce::Time::getMillisecondCounter();
            };
        }

        wizard->upgradeClicked();

        ASSERT_NE (prompts.lastMessageBox(), nullptr);
        EXPECT_EQ (prompts.lastMessageBox()->boxKind, MessageBoxKind::warning);
        EXPECT_EQ (prompts.lastMessageBox()->title, "Firmware Upgrade Error");
        EXPECT_EQ (prompts.lastMessageBox()->message, c.message);
        // If the wait was never seen to start, the subtraction below would yield the whole counter
        // value and pass, so this stops the test first.
        ASSERT_NE (waitStarted, 0u);
        // Subtracting unsigned values stays right even if the millisecond counter wraps. The 40 ms
        // allowance covers noticing the start late: 5940 becomes at least 5900, and the second
        // block's 6897 at least 6857.
        EXPECT_GE ((int) (failedAt - waitStarted), c.minimumMs - 40) << c.message << ": the wait was cut short";
        expectBackAtStart (*wizard);

        wizard.reset();
        unit.reset();
        // Both hooks hold references to this round's waitStarted and failedAt, which are gone when
        // the next round begins.
        onPoll = nullptr;
        prompts.onMessageBox = nullptr;
    }
}

TEST_F (UpgradeStep, AQuitDuringTheUploadWaitsForItToEnd)
{
    sim::FaultPlan plan;
    plan.blockServiceMs = 2;
    plugInBootloader (plan);
    const auto image = makeImage (20000);
    loadImageFile (activate(), writeImage (image));

    int quits = 0;
    bool deferred = false;
    juce::StringArray statusWhileHeld;
    // Asks to quit at the first poll that shows "Installing...", then collects the status of the
    // polls after it. 20000 bytes make 40 blocks, leaving plenty of polls to do so.
    onPoll = [&]
    {
        if (deferred)
            statusWhileHeld.addIfNotAlreadyThere (wizard->getStatusText());
        else if (wizard->getStatusText() == "Installing...")
            deferred = wizard->deferQuitWhileUpgrading ([&]
                                                        { ++quits; });
    };

    EXPECT_FALSE (wizard->deferQuitWhileUpgrading ([] {})) << "nothing runs yet: the caller quits at once";

    wizard->upgradeClicked();

    EXPECT_TRUE (deferred);
    EXPECT_EQ (quits, 1);
    // Repeats are dropped as they are collected, so a list of exactly this one text means no other
    // status appeared while the quit was held.
    EXPECT_EQ (statusWhileHeld, juce::StringArray (FirmwareUpgradeComponent::kQuitPendingText))
        << "the held quit is in sight until the flash has ended, through the reset stage too";
    expectFlashHolds (image);
    EXPECT_EQ (unit->getReport().resetFrames, 1) << "the session ran to its end";
    EXPECT_TRUE (prompts.messageBoxes().empty()) << "the application is quitting: no box to answer";
    expectBackAtStart (*wizard);
    EXPECT_FALSE (wizard->isUpgradeRunning());
}

TEST_F (UpgradeStep, ASecondUpgradeNeedsTheActivateStepAgain)
{
    plugInBootloader();
    makeWizard();
    // The answer has to be in place before activateClicked, which opens the dialog that uses it.
    prompts.chooseDeviceNamed ("Zentor firmware upgrade");
    wizard->activateClicked();
    loadImageFile (*wizard->getMidiInputHandler(), writeImage (makeImage (600)));

    wizard->upgradeClicked();
    ASSERT_EQ (prompts.lastMessageBox()->title, "Firmware Upgrade Success");
    EXPECT_FALSE (wizard->getMidiInputHandler()->arePortsOpen());

    wizard->upgradeClicked();
    // The first upgrade closed the ports, so the step stops at its input check even though an
    // image is still loaded.
    EXPECT_EQ (prompts.lastMessageBox()->message, "No MIDI Input device is open");
    EXPECT_EQ (wizard->getMidiInputHandler()->getImageSize(), 600) << "the image stays loaded";
}
