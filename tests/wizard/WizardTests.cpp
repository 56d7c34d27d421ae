/*
 * Builds the upgrade wizard component on a test platform and checks, through its public methods
 * and child components, what it shows and which steps it offers. No step button is clicked here:
 * the tests set the step, the upload progress or the title directly and then read back the state,
 * so they need no connected unit. The fixture supplies the platform, while two helpers find labels
 * by their text and collect the enabled state of the step buttons. Step numbers count from 0 in
 * the code and from 1 in the visible texts, and -1 stands for no step done yet.
 */
#include "TestPlatform.h"
#include "wizard/FirmwareUpgradeComponent.h"

#include <gtest/gtest.h>

using namespace zentor;
using namespace zentor::testing;

namespace
{

struct WizardFixture : public ::testing::Test
{

    // Must stay declared before the platform, which is constructed from it: members are built in
    // declaration order and destroyed in reverse, so the ports exist for the platform's whole
    // life.
    NoMidiPorts ports;
    TestPlatform test { ports, 50 };
};

// Looks only at direct children and compares the whole text, so "Step 1" and "Step 1:" find
// different labels. The first match in child order wins. The result is null when nothing matches,
// so a changed caption shows up here as a missing label.
juce::Label* findLabel (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->getText() == text)
                return label;

    return nullptr;
}

// Element i belongs to step i. A JUCE component counts as enabled only if its parents are too, so
// disabling the whole wizard would also read as five false values.
std::vector<bool> enabledButtons (FirmwareUpgradeComponent& wizard)
{
    std::vector<bool> enabled;

    for (int i = 0; i < kStepCount; ++i)
        enabled.push_back (wizard.getStepButton (i).isEnabled());

    return enabled;
}

} // namespace

// A wizard made with the unknown product reports id 2000 for both the product and the debug
// product, and offers only the first button.
TEST_F (WizardFixture, FreshWizardShowsItsWidgetsAndOnlyConnect)
{
    FirmwareUpgradeComponent wizard (kUnknownProductId, true, test.platform);

    EXPECT_EQ (wizard.getWidth(), 514);
    EXPECT_EQ (wizard.getHeight(), 464);
    EXPECT_EQ (wizard.getStatusText(), "Upgrade Progress");
    EXPECT_EQ (wizard.getProgress(), 0.0);
    EXPECT_EQ (wizard.getCurrentStep(), -1);
    EXPECT_EQ (enabledButtons (wizard), (std::vector<bool> { true, false, false, false, false }));
    EXPECT_EQ (wizard.getProductId().id(), 2000);
    EXPECT_EQ (wizard.getDebugProductId().id(), 2000);
    EXPECT_TRUE (wizard.getFirmwareList().isValid());
    EXPECT_EQ (wizard.getFirmwareList().getType().toString(), "firmwares");
    // There is no input handler on a fresh wizard, so code that asks for one must expect null.
    EXPECT_EQ (wizard.getMidiInputHandler(), nullptr);

    const char* captions[] { "Connect", "Erase", "Activate", "Select Version", "Upgrade" };

    for (int i = 0; i < kStepCount; ++i)
        EXPECT_EQ (wizard.getStepButton (i).getButtonText(), captions[i]);

    for (auto* child : wizard.getChildren())
    {
        EXPECT_TRUE (child->isVisible());

        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xff000000)) << label->getText();
        }
    }

    // The two literals join into one string. The lookup needs an exact match, including the space
    // after the comma.
    auto* note = findLabel (wizard, "If your connected Zentor product model name does not appear on the pull-down menu, "
                                    "select \"USB Audio Device\" as the MIDI In/Out device");
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (note->getJustificationType(), juce::Justification (juce::Justification::topLeft));
    ASSERT_NE (findLabel (wizard, "Note:"), nullptr);
    EXPECT_EQ (findLabel (wizard, "Upgrade Progress")->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (findLabel (wizard, "Step 1")->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (findLabel (wizard, "Step 1:")->getJustificationType(), juce::Justification (juce::Justification::topLeft));
    // A minimum scale of 1.0 keeps JUCE from squeezing the text horizontally to make it fit.
    EXPECT_EQ (findLabel (wizard, stepInstructionText (0, true))->getMinimumHorizontalScale(), 1.0f);

    // The wizard is not asked for its bar; it is found by type among the children.
    juce::ProgressBar* bar = nullptr;
    for (auto* child : wizard.getChildren())
        if (auto* b = dynamic_cast<juce::ProgressBar*> (child))
            bar = b;

    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->findColour (juce::ProgressBar::foregroundColourId), juce::Colour (0xff87ceeb));
}

// Coordinates are relative to the wizard. The bar leaves 40 pixels on either side: 40 + 434 = 474,
// and 514 - 474 = 40.
TEST_F (WizardFixture, LayoutRectanglesAt514By464)
{
    FirmwareUpgradeComponent wizard (kUnknownProductId, true, test.platform);

    auto bounds = [&] (const juce::String& labelText)
    { return findLabel (wizard, labelText)->getBounds(); };

    EXPECT_EQ (bounds ("Upgrade Progress"), juce::Rectangle<int> (0, 10, 514, 20));

    for (auto* child : wizard.getChildren())
        if (dynamic_cast<juce::ProgressBar*> (child) != nullptr)
        {
            EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (40, 36, 434, 24));
        }

    // Columns are 96 apart: a 90-pixel button and a gap of 6. The last one ends at 401 + 90 = 491.
    const int columns[] { 17, 113, 209, 305, 401 };

    for (int i = 0; i < kStepCount; ++i)
    {
        EXPECT_EQ (bounds ("Step " + juce::String (i + 1)), juce::Rectangle<int> (columns[i], 66, 90, 20)) << i;
        EXPECT_EQ (wizard.getStepButton (i).getBounds(), juce::Rectangle<int> (columns[i], 92, 90, 20)) << i;
    }

    // Six text rows; the note stands between the first and the second step.
    const std::pair<juce::String, juce::String> rows[] {
        { "Step 1:", stepInstructionText (0, true) },
        { "Note:", "If your connected Zentor product model name does not appear on the pull-down menu, select \"USB Audio Device\" as the MIDI In/Out device" },
        { "Step 2:", stepInstructionText (1, true) },
        { "Step 3:", stepInstructionText (2, true) },
        { "Step 4:", stepInstructionText (3, true) },
        { "Step 5:", stepInstructionText (4, true) },
    };
    // Rows are 56 apart: a text 50 high and a gap of 6. The last text ends at 410 + 50 = 460,
    // which leaves 4 pixels below it.
    const int rowY[] { 130, 186, 242, 298, 354, 410 };

    for (size_t r = 0; r < 6; ++r)
    {
        EXPECT_EQ (bounds (rows[r].first), juce::Rectangle<int> (17, rowY[r], 70, 20)) << rows[r].first;
        EXPECT_EQ (bounds (rows[r].second), juce::Rectangle<int> (93, rowY[r], 407, 50)) << rows[r].first;
    }

    EXPECT_EQ (bounds (rows[5].second).getBottom(), 460);
}

// Progress is (step + 1) / 5, and the buttons up to step + 1 are enabled, so a finished step can
// be repeated. Step 1 gives 0.4 and buttons 0 to 2. Values below -1 become -1, whereas values
// above 4 are kept, push progress past 1.0 and disable all five buttons.
TEST_F (WizardFixture, StepBookkeepingForEveryStepValue)
{
    FirmwareUpgradeComponent wizard (kUnknownProductId, true, test.platform);

    const struct
    {
        int step;
        int current;
        double progress;
        std::vector<bool> enabled;
    } cases[] {
        { -1, -1, 0.0, { true, false, false, false, false } },
        { 0, 0, 0.2, { true, true, false, false, false } },
        { 1, 1, 0.4, { true, true, true, false, false } },
        { 2, 2, 0.6, { true, true, true, true, false } },
        { 3, 3, 0.8, { true, true, true, true, true } },
        { 4, 4, 1.0, { true, true, true, true, true } },
        { -7, -1, 0.0, { true, false, false, false, false } },
        { 5, 5, 1.2, { false, false, false, false, false } },
        { 9, 9, 2.0, { false, false, false, false, false } },
    };

    // One wizard runs through all the cases, so going from 4 to -7 also proves that buttons
    // enabled earlier are disabled again.
    for (const auto& c : cases)
    {
        wizard.setCurrentStep (c.step);
        EXPECT_EQ (wizard.getCurrentStep(), c.current) << c.step;
        EXPECT_DOUBLE_EQ (wizard.getProgress(), c.progress) << c.step;
        EXPECT_EQ (enabledButtons (wizard), c.enabled) << c.step;
    }

    wizard.setCurrentStep (1);
    // Locking changes the buttons but leaves the step alone. Unlocking enables all five whatever
    // the step is, so updateStepButtons must follow to bring back the pattern for step 1.
    wizard.lockStepButtons (true);
    EXPECT_EQ (enabledButtons (wizard), std::vector<bool> (5, false));
    EXPECT_EQ (wizard.getCurrentStep(), 1);
    wizard.lockStepButtons (false);
    EXPECT_EQ (enabledButtons (wizard), std::vector<bool> (5, true));
    wizard.updateStepButtons();
    EXPECT_EQ (enabledButtons (wizard), (std::vector<bool> { true, true, true, false, false }));
}

// The upload maps onto 0.8 to 1.0 as 0.8 + 0.2 * sent / total. For 512 of 1027 that is 0.8 +
// 0.0997 = 0.8997.
TEST_F (WizardFixture, UploadProgressFillsTheLastFifthAndTheBarStopsWhenFull)
{
    FirmwareUpgradeComponent wizard (kUnknownProductId, true, test.platform);

    wizard.setUploadProgress (0, 1027);
    EXPECT_DOUBLE_EQ (wizard.getProgress(), 0.8);
    wizard.setUploadProgress (1027, 1027);
    EXPECT_DOUBLE_EQ (wizard.getProgress(), 1.0);
    // A smaller count after a full one moves the bar back, so a repeated upload can start again
    // from 0.8.
    wizard.setUploadProgress (512, 1027);
    EXPECT_NEAR (wizard.getProgress(), 0.8997, 0.0001);
    // The last block of a 1000-byte image reports more than the total: the bar shows it full
    // (above 1.0 it would spin with no percentage).
    wizard.setUploadProgress (1024, 1003);
    // Uncapped, 1024 of 1003 would give about 1.004.
    EXPECT_DOUBLE_EQ (wizard.getProgress(), 1.0);

    wizard.setStatusText ("Installing...");
    EXPECT_EQ (wizard.getStatusText(), "Installing...");
}

// With the online flag false, the fourth button loads a file, its instruction text changes to
// suit, and the firmware list is an invalid tree. A known product id passed in serves as both
// product and debug product.
TEST_F (WizardFixture, OfflineWizardOffersLoadFileAndHasNoCatalogue)
{
    FirmwareUpgradeComponent wizard (187, false, test.platform);

    EXPECT_EQ (wizard.getStepButton (3).getButtonText(), "Load File");
    EXPECT_FALSE (wizard.getFirmwareList().isValid());
    EXPECT_EQ (wizard.getProductId().id(), 187);
    EXPECT_EQ (wizard.getDebugProductId().id(), 187);
    EXPECT_NE (findLabel (wizard, stepInstructionText (3, false)), nullptr);
}

TEST_F (WizardFixture, WindowTitlesAndTheDebugKey)
{
    // The last argument keeps the window off the desktop, so no native window is created. Its
    // initial name is replaced by the first setWindowTitle call.
    juce::DocumentWindow window ("TarvexK7 (Kestrin Vale) Upgrader V1.11", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, false);
    auto* wizard = new FirmwareUpgradeComponent (kUnknownProductId, true, test.platform);
    // The window takes ownership and deletes the wizard, so the raw pointer is valid only as long
    // as the window holds it.
    window.setContentOwned (wizard, true);

    wizard->setWindowTitle ({});
    EXPECT_EQ (window.getName(), "Firmware Upgrade");
    wizard->setWindowTitle ("TarvexK7 (Kestrin Vale)");
    EXPECT_EQ (window.getName(), "Firmware Upgrade: TarvexK7 (Kestrin Vale)");
    wizard->setWindowTitle ("(3)");
    EXPECT_EQ (window.getName(), "Firmware Upgrade: (3)");

    // T, in either case, with any modifier; the key always goes on to the window.
    EXPECT_FALSE (wizard->keyPressed (juce::KeyPress ('T')));
    // Switching debug mode on sets both ids to 187, replacing the 2000 the wizard started with,
    // and marks the title with a full stop.
    EXPECT_TRUE (wizard->isDebugMode());
    EXPECT_EQ (window.getName(), "Firmware Upgrade.");
    EXPECT_EQ (wizard->getProductId().id(), 187);
    EXPECT_EQ (wizard->getDebugProductId().id(), 187);

    EXPECT_FALSE (wizard->keyPressed (juce::KeyPress ('T', juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (wizard->isDebugMode());
    // The title returns to the bare text, not to the product title set before debug mode.
    EXPECT_EQ (window.getName(), "Firmware Upgrade");
    EXPECT_EQ (wizard->getProductId().id(), 187) << "switching debug mode off keeps the product";
    EXPECT_EQ (wizard->getDebugProductId().id(), 187);

    // X11 hands over the typed character as the key code: a plain t is 't'.
    EXPECT_FALSE (wizard->keyPressed (juce::KeyPress ('t')));
    EXPECT_TRUE (wizard->isDebugMode());
    EXPECT_EQ (window.getName(), "Firmware Upgrade.");
    EXPECT_FALSE (wizard->keyPressed (juce::KeyPress ('t', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (wizard->isDebugMode());

    EXPECT_FALSE (wizard->keyPressed (juce::KeyPress ('x')));
    EXPECT_FALSE (wizard->isDebugMode());
}

// The wizard's own component name stays empty, since the title is written to the enclosing window.
TEST_F (WizardFixture, TitleGoesToAnEnclosingDialogFirstAndNowhereWithoutAWindow)
{
    FirmwareUpgradeComponent lonely (kUnknownProductId, true, test.platform);
    lonely.setWindowTitle ("x"); // no window: nothing happens, nothing breaks
    EXPECT_EQ (lonely.getName(), "");

    juce::DialogWindow dialog ("Dialog", juce::Colours::grey, true, false);
    auto* wizard = new FirmwareUpgradeComponent (kUnknownProductId, true, test.platform);
    dialog.setContentOwned (wizard, true);
    wizard->setWindowTitle ("TarvexK7 (Kestrin Vale)");
    EXPECT_EQ (dialog.getName(), "Firmware Upgrade: TarvexK7 (Kestrin Vale)");
}

// The id passed in decides, not the wizard's own, which is 2000 here: the same k5 name is refused
// for 187 and accepted for 2000.
TEST_F (WizardFixture, FirmwareFileRuleIsAvailableOnTheWizard)
{
    FirmwareUpgradeComponent wizard (kUnknownProductId, true, test.platform);
    EXPECT_TRUE (wizard.isMatchingFirmwareFile ("tarvex_k7_kv_1.04", 187));
    EXPECT_FALSE (wizard.isMatchingFirmwareFile ("tarvex_k5_ostrel", 187));
    EXPECT_TRUE (wizard.isMatchingFirmwareFile ("tarvex_k5_ostrel", 2000));
}
