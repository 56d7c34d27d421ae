#include "TestImages.h"
#include "UploadFixture.h"
#include "XDisplay.h" // the main window is a real X window: X errors must not end the run
#include "app/FirmwareUpgraderApp.h"

using namespace zentor;
using namespace zentor::testing;

// These tests stop the message loop as a quit does, so they live in an executable of their own.

namespace
{

struct QuitDuringUpload : public UploadFixture
{
    explicit QuitDuringUpload (int clockDivisor = 20)
        : UploadFixture (clockDivisor)
    {}

    void loadInto (FirmwareUpgradeComponent& target, const std::vector<juce::uint8>& image)
    {
        watch (target);
        prompts.chooseDeviceNamed ("Zentor firmware upgrade");
        target.activateClicked();
        loadImageFile (*target.getMidiInputHandler(), writeImage (image));
    }
};

/** Polls of their true length: the unit's service time must not race a shortened poll budget on
    a busy machine. */
struct QuitDuringUploadRealTime : public QuitDuringUpload
{
    QuitDuringUploadRealTime()
        : QuitDuringUpload (1)
    {}
};

} // namespace

TEST_F (QuitDuringUpload, EscapeInTheMainWindowLetsTheFlashFinishThenQuits)
{
    sim::FaultPlan plan;
    plan.blockServiceMs = 2;
    plugInBootloader (plan);

    FirmwareUpgraderApp::MainWindow window (platform);
    auto& wizardInWindow = window.getWizard();
    const auto image = makeImage (30000);
    loadInto (wizardInWindow, image);

    bool escapePressed = false;
    onPoll = [&]
    {
        if (! escapePressed && wizardInWindow.getStatusText() == "Installing...")
            escapePressed = window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    };

    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    wizardInWindow.upgradeClicked();

    EXPECT_TRUE (escapePressed);
    expectFlashHolds (image);
    EXPECT_EQ (unit->getReport().resetFrames, 1);
    EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "the quit went ahead afterwards";
    EXPECT_TRUE (prompts.messageBoxes().empty());
}

TEST_F (QuitDuringUploadRealTime, OnceTheLoopIsStoppedWaitsStillRunTheirCourse)
{
    // Whatever stopped the message loop, a reply wait must not turn into an instant time-out.
    juce::MessageManager::getInstance()->stopDispatchLoop();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    ASSERT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());

    sim::FaultPlan plan;
    plan.blockServiceMs = 40; // longer than a poll: every block needs the loop to keep polling
    plugInBootloader (plan);
    makeWizard();
    const auto image = makeImage (5000);
    loadInto (*wizard, image);

    ASSERT_EQ (wizard->getMidiInputHandler()->flash (nullptr), std::nullopt);
    expectFlashHolds (image);
}

// F1 during the flash opens no box: its modal loop would hold the upload up while it is open.
TEST_F (QuitDuringUpload, F1DuringTheFlashOpensNoBox)
{
    sim::FaultPlan plan;
    plan.blockServiceMs = 2;
    plugInBootloader (plan);

    FirmwareUpgraderApp::MainWindow window (platform);
    auto& wizardInWindow = window.getWizard();
    const auto image = makeImage (20000);
    loadInto (wizardInWindow, image);

    auto pressed = false;
    onPoll = [&]
    {
        if (! pressed && wizardInWindow.getStatusText() == "Installing...")
            pressed = window.keyPressed (juce::KeyPress (juce::KeyPress::F1Key));
    };

    wizardInWindow.upgradeClicked();

    EXPECT_TRUE (pressed) << "the key was taken";
    expectFlashHolds (image);

    for (const auto& box : prompts.messageBoxes())
        EXPECT_NE (box.title, aboutBoxTitle()) << "no About box during the flash";

    // Afterwards F1 shows it again.
    window.keyPressed (juce::KeyPress (juce::KeyPress::F1Key));
    ASSERT_NE (prompts.lastMessageBox(), nullptr);
    EXPECT_EQ (prompts.lastMessageBox()->title, aboutBoxTitle());
}
