/*
 * Drives the wizard's Erase step against a simulated unit or against plain ports that log what
 * reaches them. Connect picks a port name, then Erase looks for an output of exactly that name,
 * sends it one message, pauses 1200 ms with the output still open, closes it and leaves Activate
 * enabled. The ports, clock, prompts, log and upgrade lock come from the fixture and are shared by
 * the wizard and the checks. A test plugs in its ports, makes the wizard and connects before it
 * presses Erase, and uses the clock's afterPause hook to look at the state in the middle of the
 * step.
 */
#include "ConnectionFixture.h"

using namespace zentor;
using namespace zentor::testing;

namespace
{

using EraseStep = ConnectionFixture;

// The message in the text form that hexOf and the log use, so both can be compared with it
// directly. F0 and F7 are the start and end bytes of a MIDI system exclusive message.
const juce::String kEnterUpgradeMode { "F0 1D 03 01 3B 00 7F 7F F7" };

} // namespace

TEST_F (EraseStep, SendsTheEnterUpgradeModeMessageAndTheUnitRestartsIntoItsBootloader)
{
    auto& unit = plugInUnit();
    makeWizard();
    connect (kUnitPort);

    // What holds while the step pauses for the restart.
    struct AtPause
    {
        int step;
        int messagesSent;
        int outputsHeld;
    };
    std::vector<AtPause> atPauses;
    // The hook runs inside eraseClicked, at the pause, so it sees what is already done and what is
    // still open. After the call returns the output is closed and that state can no longer be
    // observed.
    clock.afterPause = [&] (int)
    {
        atPauses.push_back ({ wizard->getCurrentStep(), unit.getReport().enterUpgradeMessages, ports.countOpenOutputs (kUnitPort) });
    };

    wizard->eraseClicked();

    const auto sent = ports.getSentMessages (kUnitPort);
    // An assertion rather than an expectation, because sent[0] is read next.
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (hexOf (sent[0]), kEnterUpgradeMode);

    ASSERT_EQ (clock.lengths(), (std::vector<int> { 1200 }));
    ASSERT_EQ (atPauses.size(), 1u);
    EXPECT_EQ (atPauses[0].step, 1) << "the step is done before the pause";
    EXPECT_EQ (atPauses[0].messagesSent, 1) << "the message went out before the pause";
    EXPECT_EQ (atPauses[0].outputsHeld, 1) << "the output stays open during the pause";

    EXPECT_EQ (wizard->getCurrentStep(), 1);
    // Progress is (step + 1) / 5: step 1 gives 0.4, and step 0 gives the 0.2 expected in the next
    // test.
    EXPECT_DOUBLE_EQ (wizard->getProgress(), 0.4);
    EXPECT_EQ (enabledSteps(), "Connect, Erase, Activate");
    EXPECT_EQ (prompts.shown.size(), 1u) << "only the Connect dialog was ever shown";
    EXPECT_TRUE (heldPorts().isEmpty()) << heldPorts().joinIntoString (", ");

    // The simulated unit changes mode in its own time, so the test waits for the boot-loader
    // before it reads the port names. By then the boot-loader's port has replaced the unit's on
    // both the input and the output side.
    ASSERT_TRUE (unit.waitForMode (sim::ControllerMode::bootloader));
    const auto report = unit.getReport();
    EXPECT_EQ (report.enterUpgradeMessages, 1);
    EXPECT_TRUE (report.ignoredMessages.isEmpty()) << report.ignoredMessages.joinIntoString ("; ");
    EXPECT_EQ (ports.getInputNames(), juce::StringArray (kBootloaderPort));
    EXPECT_EQ (ports.getOutputNames(), juce::StringArray (kBootloaderPort));
}

// With the output gone there is nothing to send to: the step neither pauses nor advances, and it
// shows no message box. Staying at step 0 is what keeps Activate disabled.
TEST_F (EraseStep, UnitUnpluggedAfterConnectGetsNothingAndActivateStaysLocked)
{
    auto& unit = plugInUnit();
    makeWizard();
    connect (kUnitPort);
    ASSERT_EQ (enabledSteps(), "Connect, Erase");

    unit.unplug();
    wizard->eraseClicked();

    EXPECT_EQ (wizard->getCurrentStep(), 0);
    EXPECT_DOUBLE_EQ (wizard->getProgress(), 0.2);
    EXPECT_EQ (enabledSteps(), "Connect, Erase");
    EXPECT_TRUE (clock.pauses.empty()) << "no pause without a message";
    EXPECT_TRUE (prompts.messageBoxes().empty());
    EXPECT_EQ (unit.getReport().enterUpgradeMessages, 0);
    EXPECT_EQ (unit.getMode(), sim::ControllerMode::unplugged);
}

TEST_F (EraseStep, TheOutputIsFoundByItsExactNameOnly)
{
    // Plain ports whose devices log what reaches them; the user chose `chosen` in Connect.
    struct Row
    {
        const char* what;
        // One endpoint per entry, in port order; the position is also the number in the log label.
        std::vector<std::pair<juce::String, bool>> outputs; // name, refuses to open
        const char* chosen;
        bool debug;
        juce::StringArray expected;
        // The step expected after Erase. 1 also means one pause of 1200 ms and a held lock, 0
        // means no pause and a free lock.
        int step;
    };

    const juce::String unit { kUnitPort };
    const auto message = [] (int position)
    { return "output " + juce::String (position) + ": " + kEnterUpgradeMode; };

    // In the second row the unit's output is the third endpoint, so the log must read "output 2:
    // ..." and nothing else. When the first of two equal names refuses to open, the second is not
    // tried, so that row expects an empty log.
    const Row rows[] {
        { "the only output", { { unit, false } }, kUnitPort, false, { message (0) }, 1 },
        { "after a blank and another port", { { "  ", false }, { "USB Audio Device", false }, { unit, false } }, kUnitPort, false, { message (2) }, 1 },
        { "duplicates: the first of that name", { { unit, false }, { unit, false } }, kUnitPort, false, { message (0) }, 1 },
        { "the first of that name refuses", { { unit, true }, { unit, false } }, kUnitPort, false, {}, 0 },
        { "refused", { { unit, true } }, kUnitPort, false, {}, 0 },
        { "the name differs in letter case", { { "tarvex k7 kestrin vale", false } }, kUnitPort, false, {}, 0 },
        { "the name differs in a blank", { { unit + " ", false } }, kUnitPort, false, {}, 0 },
        { "debug mode: built for the debug product", { { "USB Audio Device", false } }, "USB Audio Device", true, { message (0) }, 1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        std::vector<sim::EndpointId> endpoints;

        // Each endpoint gets a logging device labelled with its index, which is how the log tells
        // outputs of the same name apart.
        for (size_t i = 0; i < row.outputs.size(); ++i)
        {
            // Each endpoint's input is listed under the chosen name, so Connect can offer it.
            auto layout = sim::EndpointLayout::named (row.chosen);
            layout.outputName = row.outputs[i].first;
            layout.refusesToOpen = row.outputs[i].second;
            endpoints.push_back (ports.plugIn (layout, std::make_shared<LoggingDevice> (log, "output " + juce::String ((int) i))));
        }

        makeWizard();

        // The debug key comes before Connect, so that the generic port is already treated as the
        // debug product when it is chosen.
        if (row.debug)
            wizard->keyPressed (juce::KeyPress ('T'));

        connect (row.chosen);
        ASSERT_EQ (wizard->getCurrentStep(), 0);
        // Drops any pauses made during Connect, so that lengths() below holds those of Erase
        // alone.
        clock.pauses.clear();

        wizard->eraseClicked();

        EXPECT_EQ (log.entries(), row.expected);
        EXPECT_EQ (wizard->getCurrentStep(), row.step);
        EXPECT_EQ (clock.lengths(), row.step == 1 ? std::vector<int> { 1200 } : std::vector<int> {});
        EXPECT_TRUE (prompts.messageBoxes().empty()) << "a missing or busy output is not reported";
        EXPECT_TRUE (heldPorts().isEmpty()) << heldPorts().joinIntoString (", ");
        EXPECT_EQ (upgradeLock.isHeld(), row.step == 1) << "the lock is held only once a unit was sent into its boot-loader";

        // The wizard goes before its ports do, and the log is emptied, so the next row starts
        // without a wizard, entries or endpoints from this one.
        closeWizard();
        log.clear();

        for (auto id : endpoints)
            ports.unplug (id);
    }
}

TEST_F (EraseStep, PressedTwiceSendsTheMessageTwiceOnFreshOutputs)
{
    // A plain port keeps its name after the message, unlike the simulated unit, which restarts
    // under another one. The second press therefore finds the output again.
    addLoggedPort (kUnitPort, "unit");
    makeWizard();
    connect (kUnitPort);

    std::vector<int> outputsHeldAtPauses;
    // Counts the open outputs at each pause. Had the first press left its output open, the second
    // pause would record 2 instead of 1.
    clock.afterPause = [&] (int)
    { outputsHeldAtPauses.push_back (ports.countOpenOutputs (kUnitPort)); };

    wizard->eraseClicked();
    EXPECT_EQ (wizard->getCurrentStep(), 1);
    EXPECT_EQ (ports.countOpenOutputs (kUnitPort), 0);

    wizard->eraseClicked();
    EXPECT_EQ (wizard->getCurrentStep(), 1);
    EXPECT_EQ (enabledSteps(), "Connect, Erase, Activate");
    EXPECT_EQ (ports.countOpenOutputs (kUnitPort), 0);

    juce::StringArray twice;
    twice.add ("unit: " + kEnterUpgradeMode);
    twice.add ("unit: " + kEnterUpgradeMode);
    EXPECT_EQ (log.entries(), twice);
    EXPECT_EQ (clock.lengths(), (std::vector<int> { 1200, 1200 }));
    EXPECT_EQ (outputsHeldAtPauses, (std::vector<int> { 1, 1 })) << "one output at a time, closed after each press";
}

// After the restart the unit's output name is gone, so the second press finds no output and sends
// nothing. The step still stays at 1, because the unit is present in its boot-loader.
TEST_F (EraseStep, PressedAgainOnceTheUnitHasRestartedSendsNothingAndLeavesActivateToGo)
{
    auto& unit = plugInUnit();
    makeWizard();
    connectAndErase (unit);

    wizard->eraseClicked();

    EXPECT_EQ (unit.getReport().enterUpgradeMessages, 1);
    EXPECT_EQ (unit.getReport().bytesReceived, 0) << "the boot-loader was sent nothing";
    EXPECT_EQ (wizard->getCurrentStep(), 1) << "the unit waits in its boot-loader: Activate stays on";
    EXPECT_EQ (enabledSteps(), "Connect, Erase, Activate");
    EXPECT_EQ (wizard->getStatusText(), FirmwareUpgradeComponent::kUnitWaitsForActivateText);
    EXPECT_TRUE (upgradeLock.isHeld()) << "the unit is still in this window's care";
    EXPECT_TRUE (prompts.messageBoxes().empty());

    // And Activate then finds it.
    activate (kBootloaderPort);
    EXPECT_EQ (wizard->getCurrentStep(), 2);
}

// The counterpart of the test above: neither the unit's port nor the boot-loader's is left, so the
// same press takes the wizard back from step 1 to 0.
TEST_F (EraseStep, PressedAgainWhenTheUnitHasGoneAltogetherLeavesActivateOff)
{
    auto& unit = plugInUnit();
    makeWizard();
    connectAndErase (unit);
    unit.unplug();

    wizard->eraseClicked();

    EXPECT_EQ (wizard->getCurrentStep(), 0);
    EXPECT_EQ (enabledSteps(), "Connect, Erase");
    EXPECT_TRUE (prompts.messageBoxes().empty());
}
