/*
 * Presses Connect in a wizard with scripted dialogs and simulated ports. It checks which names are
 * taken for a unit, how the step waits while no port is listed, and what a second press resets or
 * leaves alone. Titles that are gone once the press returns are caught by hooks that run while the
 * dialog is open, or read from the notes the clock keeps with each pause. The hooks and scripted
 * answers have to be set before the press, because the dialogs are answered inside it.
 */
#include "ConnectionFixture.h"

using namespace zentor;
using namespace zentor::testing;

namespace
{

using ConnectStep = ConnectionFixture;

// Each row starts from a wizard whose earlier Connect had found the unit, so that "unchanged" and
// "starts over" can be seen.
struct ConnectRow
{
    // Becomes part of the test's name, so it must be unique among the rows and free of blanks.
    const char* name;
    bool debug;
    const char* choice; // nullptr: the dialog is dismissed
    // 0 when the name was accepted, -1 when the wizard is back at its start with nothing but
    // Connect enabled.
    int step;
    const char* enabled;
    // The name as chosen, blanks around it included, and also when it was refused. It is empty
    // after a dismissal.
    const char* controllerName;
    // A dismissal leaves the 187 that the earlier Connect had set, whereas a refused name or a
    // boot-loader's replaces it with 2000.
    int productId;
    // A dismissal puts back "Firmware Upgrade". A refused name leaves the title of the earlier
    // Connect.
    const char* title;
    const char* message;       // nullptr: no message box
    bool asksToFinish = false; // the question about a unit in its boot-loader, answered Cancel
};

void PrintTo (const ConnectRow& row, std::ostream* stream)
{
    *stream << row.name;
}

// For a name that is neither a unit's nor a boot-loader's, with debug mode off. A boot-loader's
// name brings the question about finishing instead.
const char* const kNotUpgradableText = "This device is not able to be upgraded by this software.";

// Debug mode accepts an ordinary port, but not a boot-loader's. A number after the boot-loader's
// name counts as part of it only when set apart: "Zentor firmware upgrade 2" leads to the
// question, "Zentor firmware upgrade2" to the message box.
const ConnectRow kConnectRows[] {
    { "Dismissed", false, nullptr,
      -1, "Connect", "", 187, "Firmware Upgrade", nullptr },
    { "Recognised", false, kUnitPort,
      0, "Connect, Erase", kUnitPort, 187, ConnectionFixture::kProductTitle, nullptr },
    { "RecognisedWithBlanksAround", false, " tarvex-k7 kv ",
      0, "Connect, Erase", " tarvex-k7 kv ", 187, ConnectionFixture::kProductTitle, nullptr },
    { "NotRecognisedDebugModeOn", true, "USB Audio Device",
      0, "Connect, Erase", "USB Audio Device", 187, ConnectionFixture::kProductTitle, nullptr },
    // In debug mode too: Erase would send a boot-loader the enter-upgrade-mode message.
    { "UpgradePortDebugModeOn", true, "Zentor firmware upgrade",
      -1, "Connect", "Zentor firmware upgrade", 2000, ConnectionFixture::kProductTitle, nullptr, true },
    { "NotRecognisedDebugModeOff", false, "USB Audio Device",
      -1, "Connect", "USB Audio Device", 2000, ConnectionFixture::kProductTitle, kNotUpgradableText },
    { "DisplayNameIsNoPortName", false, "TarvexK7 (Kestrin Vale)",
      -1, "Connect", "TarvexK7 (Kestrin Vale)", 2000, ConnectionFixture::kProductTitle, kNotUpgradableText },
    { "AlreadyInUpgradeMode", false, "Zentor firmware upgrade",
      -1, "Connect", "Zentor firmware upgrade", 2000, ConnectionFixture::kProductTitle, nullptr, true },
    { "SecondUnitInUpgradeMode", false, "Zentor firmware upgrade 2",
      -1, "Connect", "Zentor firmware upgrade 2", 2000, ConnectionFixture::kProductTitle, nullptr, true },
    { "UpgradePortNameGluedToADigit", false, "Zentor firmware upgrade2",
      -1, "Connect", "Zentor firmware upgrade2", 2000, ConnectionFixture::kProductTitle, kNotUpgradableText },
};

struct ConnectOutcome : public ConnectionFixture,
                        public ::testing::WithParamInterface<ConnectRow>
{
};

} // namespace

// Connect is pressed twice, first with the unit's own port and then with the row's choice; the
// expected values describe the state after the second press.
TEST_P (ConnectOutcome, LeavesTheWizardAsTheUserExpects)
{
    const auto& row = GetParam();

    plugInUnit();
    ports.addPort ("USB Audio Device");

    // Adds the row's port unless it is listed already, so that every choice is offered and no name
    // is listed twice.
    if (row.choice != nullptr && ! ports.getInputNames().contains (row.choice))
        ports.addPort (row.choice);

    makeWizard();

    if (row.debug)
        wizard->keyPressed (juce::KeyPress ('T'));

    connect (kUnitPort);
    // The rows rely on this start: if the first press had failed, a step of -1 after the second
    // would prove nothing.
    ASSERT_EQ (wizard->getCurrentStep(), 0);
    ASSERT_EQ (title(), kProductTitle);

    // Queued before the press, because the question is asked and answered inside it. False stands
    // for Cancel.
    if (row.asksToFinish)
        prompts.questionAnswers.push_back (false);

    connect (row.choice);

    // The prompts record every kind of dialog in one list, so the questions are picked out to be
    // counted apart from the port lists and message boxes.
    std::vector<ScriptedPrompts::Shown> questions;

    for (const auto& shown : prompts.shown)
        if (shown.kind == "question")
            questions.push_back (shown);

    ASSERT_EQ (questions.size(), row.asksToFinish ? 1u : 0u);

    if (row.asksToFinish)
    {
        EXPECT_EQ (questions[0].title, "Firmware Upgrade");
        EXPECT_EQ (questions[0].boxKind, MessageBoxKind::information);
        EXPECT_EQ (questions[0].message, finishUpgradeQuestion());
        EXPECT_EQ (questions[0].choices, juce::StringArray ({ "Finish Upgrade", "Cancel" }));
    }

    EXPECT_EQ (wizard->getCurrentStep(), row.step);
    EXPECT_DOUBLE_EQ (wizard->getProgress(), row.step == 0 ? 0.2 : 0.0);
    EXPECT_EQ (enabledSteps(), row.enabled);
    EXPECT_EQ (wizard->getControllerDeviceName(), row.controllerName);
    EXPECT_EQ (wizard->getProductId().id(), row.productId);
    EXPECT_EQ (title(), row.title);
    // Stays empty even when the chosen port is a boot-loader's: Connect stores its choice as the
    // controller's name.
    EXPECT_TRUE (wizard->getBootloaderDeviceName().isEmpty());
    EXPECT_EQ (wizard->getMidiInputHandler(), nullptr) << "Connect opens nothing";
    EXPECT_TRUE (heldPorts().isEmpty()) << heldPorts().joinIntoString (", ");

    const auto boxes = prompts.messageBoxes();

    if (row.message == nullptr)
    {
        EXPECT_TRUE (boxes.empty());
    }
    else
    {
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].boxKind, MessageBoxKind::information);
        EXPECT_EQ (boxes[0].title, "Firmware Upgrade");
        EXPECT_EQ (boxes[0].message, juce::String (row.message));
    }

    // The dialog offered the system's ports, the chosen one among them.
    const auto offered = prompts.offeredLists();
    // The first list belongs to the first press, the second to the row's own.
    ASSERT_EQ (offered.size(), 2u);
    EXPECT_TRUE (offered[1].contains (kUnitPort));

    if (row.choice != nullptr)
    {
        EXPECT_TRUE (offered[1].contains (row.choice));
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, ConnectOutcome, ::testing::ValuesIn (kConnectRows),
                          [] (const ::testing::TestParamInfo<ConnectRow>& paramInfo)
                          { return std::string (paramInfo.param.name); });

TEST_F (ConnectStep, PortPresentAtOnceMeansNoPauseAndNoAttemptNumber)
{
    plugInUnit();
    makeWizard();

    std::vector<juce::String> titlesAtDialog;
    // The title has to be read while the dialog is open: after the press it is the product title.
    prompts.onDeviceDialog = [&]
    { titlesAtDialog.push_back (title()); };

    connect (kUnitPort);

    EXPECT_TRUE (clock.pauses.empty());
    ASSERT_EQ (titlesAtDialog.size(), 1u);
    // The title the wizard starts with. An attempt number replaces it only after a pause, and here
    // there was none.
    EXPECT_EQ (titlesAtDialog[0], "TarvexK7 (Kestrin Vale) Upgrader V1.11");
    EXPECT_EQ (title(), kProductTitle);
    EXPECT_EQ (wizard->getCurrentStep(), 0);
}

TEST_F (ConnectStep, PortsThatShowUpAfterThreeSecondsAreCountedInTheTitle)
{
    makeWizard();

    // The unit is plugged in while the third pause runs out, as if it took three seconds to show up.
    clock.afterPause = [this] (int pauseNumber)
    {
        if (pauseNumber == 3)
            plugInUnit();
    };

    juce::String titleAtDialog;
    prompts.onDeviceDialog = [&]
    { titleAtDialog = title(); };

    connect (kUnitPort);

    ASSERT_EQ (clock.lengths(), (std::vector<int> { 1000, 1000, 1000 }));
    // Each note is the title during that pause. The number goes up after a pause, so the first
    // still shows the starting title, the third shows (2), and the dialog that follows shows (3).
    EXPECT_EQ (clock.pauses[0].note, "TarvexK7 (Kestrin Vale) Upgrader V1.11");
    EXPECT_EQ (clock.pauses[1].note, "Firmware Upgrade: (1)");
    EXPECT_EQ (clock.pauses[2].note, "Firmware Upgrade: (2)");
    EXPECT_EQ (titleAtDialog, "Firmware Upgrade: (3)");

    const auto offered = prompts.offeredLists();
    // One dialog in all: while the list was empty the step waited instead of offering it.
    ASSERT_EQ (offered.size(), 1u);
    EXPECT_EQ (offered[0], juce::StringArray (kUnitPort)) << "the dialog lists the ports found";

    EXPECT_EQ (title(), kProductTitle);
    EXPECT_EQ (wizard->getCurrentStep(), 0);
    EXPECT_EQ (enabledSteps(), "Connect, Erase");
}

TEST_F (ConnectStep, WithoutAnyPortFiveAttemptsThenTheEmptyDialog)
{
    // Only ports the dialog would not list: outputs alone, and an input with a blank name.
    sim::EndpointLayout outputOnly = sim::EndpointLayout::named (kUnitPort);
    // Without its input the port is not offered, although it carries the unit's name.
    outputOnly.hasInput = false;
    ports.plugIn (outputOnly);
    ports.addPort ("   ");

    // Both cases end with the same empty name. With debug mode off it is refused and the title
    // keeps the last attempt number; with it on, even an empty name is accepted and the product
    // title is set.
    const struct
    {
        const char* what;
        bool debug;
        int step;
        int productId;
        const char* title;
        int boxes;
    } cases[] {
        { "debug mode off", false, -1, kUnknownProductId, "Firmware Upgrade: (5)", 1 },
        { "debug mode on", true, 0, kSupportedProductId, kProductTitle, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new wizard starts with debug mode off and its first title. The clock and the prompts
        // outlive it, so their records are cleared for each case.
        makeWizard();
        clock.pauses.clear();
        prompts.shown.clear();

        if (c.debug)
            wizard->keyPressed (juce::KeyPress ('T'));

        juce::String titleAtDialog;
        // Set again in each round because it refers to that round's own variable.
        prompts.onDeviceDialog = [&]
        { titleAtDialog = title(); };

        // Confirming the empty list gives the empty name.
        connect ("");

        // Round brackets make five entries of 1000; braces would make the two entries 5 and 1000.
        ASSERT_EQ (clock.lengths(), (std::vector<int> (5, 1000)));

        // Begins at 1, since the first pause still shows the starting title. The four notes
        // checked run from (1) to (4), and (5) is first seen at the dialog.
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ (clock.pauses[(size_t) i].note, "Firmware Upgrade: (" + juce::String (i) + ")");

        EXPECT_EQ (titleAtDialog, "Firmware Upgrade: (5)");
        ASSERT_EQ (prompts.offeredLists().size(), 1u);
        EXPECT_TRUE (prompts.offeredLists()[0].isEmpty());

        EXPECT_EQ (wizard->getCurrentStep(), c.step);
        EXPECT_EQ (wizard->getProductId().id(), c.productId);
        EXPECT_EQ (wizard->getControllerDeviceName(), "");
        EXPECT_EQ (title(), c.title);
        ASSERT_EQ ((int) prompts.messageBoxes().size(), c.boxes);

        // With debug mode on there is no message box, so there is nothing to read a text from.
        if (c.boxes > 0)
        {
            EXPECT_EQ (prompts.lastMessageBox()->message, juce::String (kNotUpgradableText));
        }

        // Ends this round's wizard before the next round makes its own.
        closeWizard();
    }
}

// Connect resets the wizard's steps but not the MIDI session: the wizard goes back to the start
// while the ports opened by Activate and the boot-loader's name stay.
TEST_F (ConnectStep, ConnectAgainStartsOverAndLeavesOpenedPortsAlone)
{
    sim::ControllerConfig quickRestart;
    // A restart without delay, so that Activate finds the boot-loader right after Erase.
    quickRestart.restartTimeMs = 0;
    auto& unit = plugInUnit (quickRestart);
    ports.addPort ("USB Audio Device");
    makeWizard();

    connectAndErase (unit);
    activate (kBootloaderPort);
    ASSERT_EQ (wizard->getCurrentStep(), 2);
    ASSERT_EQ (heldPorts(), juce::StringArray ({ "in:Zentor firmware upgrade", "out:Zentor firmware upgrade" }));

    // The dialog is dismissed: back to the start, the later steps locked again.
    connect (nullptr);
    // From 2 straight to -1: the press gives up the steps already done even though its dialog is
    // dismissed.
    EXPECT_EQ (wizard->getCurrentStep(), -1);
    EXPECT_EQ (enabledSteps(), "Connect");
    EXPECT_EQ (title(), "Firmware Upgrade");
    EXPECT_EQ (heldPorts(), juce::StringArray ({ "in:Zentor firmware upgrade", "out:Zentor firmware upgrade" }))
        << "Connect does not close what Activate opened";
    EXPECT_EQ (wizard->getBootloaderDeviceName(), kBootloaderPort);

    // A refused port: still at the start, the title as it was.
    connect ("USB Audio Device");
    EXPECT_EQ (wizard->getCurrentStep(), -1);
    // The dismissal before had already put this title back, and a refusal does not touch it. In
    // the table the same refusal follows a successful Connect and so leaves the product title.
    EXPECT_EQ (title(), "Firmware Upgrade");
    // The boot-loader's input and output, untouched by a refused name as well.
    EXPECT_EQ (heldPorts().size(), 2);
}
