/*
 * Presses Activate in a wizard with scripted dialogs and simulated ports, then checks the step,
 * the buttons, the stored names, the ports held and the message shown. The table's test goes
 * through Connect and Erase, changes the port list while the unit is in its boot-loader, and
 * presses once. The other tests press several times on one wizard, or flash an image to prove
 * which unit the opened ports reach. Ports, prompts, clock and wizard belong to the fixture and
 * are shared by the steps of a test, so records of earlier steps stay until they are cleared.
 */
#include "ConnectionFixture.h"
#include "TestImages.h"

using namespace zentor;
using namespace zentor::testing;

namespace
{

// Shown outside debug mode when the chosen name is not that of a boot-loader. The match minds
// letter case and needs whole words: "Zentor firmware upgrade 2" passes, "Zentor firmware
// upgrade2" does not.
const char* const kPleaseSelect = "Please select the unit \"Zentor firmware upgrade\"";

/** A port that shows up once the unit is in its boot-loader. */
struct ExtraPort
{
    const char* name;
    // The port is listed and can be chosen, but opening it fails.
    bool refusing = false;
    // The port is offered by the dialog, which lists inputs, but has no output to go with it.
    bool inputOnly = false;
};

// One press of Activate after a Connect and an Erase that worked: the set-up first, from the
// choice's surroundings to the choice, then what must be seen afterwards.
struct ActivateRow
{
    const char* name;
    bool debug;
    std::vector<ExtraPort> extras;
    bool unitUnplugged; // the unit goes after Erase: the extras are all there is
    const char* choice; // nullptr: the dialog is dismissed
    // 1 when the press did not succeed, which leaves the wizard where Erase had brought it; 2 when
    // the ports were opened.
    int step;
    const char* enabled;
    // The chosen name is stored before it is judged, so refused names and failed openings show up
    // here too. Only a dismissed dialog leaves it empty.
    const char* bootloaderName;
    // Ports open after the press, with "in:" or "out:" before the name. A failed press can leave
    // one: in OutputMissing the input stays held although the step did not succeed.
    juce::StringArray held;
    MessageBoxKind boxKind; // none: no message box
    const char* boxTitle;
    juce::String boxMessage;
};

// GoogleTest finds this through the namespace of the row's type, so it has to stay beside it;
// failures then show the row's name instead of its bytes.
void PrintTo (const ActivateRow& row, std::ostream* stream)
{
    *stream << row.name;
}

// Has to stand above the table: variables of one source file are initialised from top to bottom,
// and the rows copy this text.
const juce::String kSeveral { deviceFailureText (DeviceFailure::severalBootloaders) };

// clang-format off
const ActivateRow kActivateRows[] {
    { "Dismissed", false, {}, false, nullptr, 1, "Connect, Erase, Activate", "", {}, MessageBoxKind::none, "", {} },
    { "WrongPort", false, {}, false, "USB Audio Device", 1, "Connect, Erase, Activate", "USB Audio Device", {},
      MessageBoxKind::warning, "Step 3", kPleaseSelect },
    { "UpgradePortNameGluedToADigit", false, { { "Zentor firmware upgrade2" } }, false, "Zentor firmware upgrade2", 1, "Connect, Erase, Activate",
      "Zentor firmware upgrade2", {}, MessageBoxKind::warning, "Step 3", kPleaseSelect },
    { "UpgradePortNameGluedToALetter", false, { { "XZentor firmware upgrade" } }, false, "XZentor firmware upgrade", 1, "Connect, Erase, Activate",
      "XZentor firmware upgrade", {}, MessageBoxKind::warning, "Step 3", kPleaseSelect },
    { "UpgradePortNameInOtherLetterCase", false, { { "zentor firmware upgrade" } }, false, "zentor firmware upgrade", 1, "Connect, Erase, Activate",
      "zentor firmware upgrade", {}, MessageBoxKind::warning, "Step 3", kPleaseSelect },
    { "OpeningRefused", false, { { "Zentor firmware upgrade 2", true } }, true, "Zentor firmware upgrade 2", 1, "Connect, Erase, Activate",
      "Zentor firmware upgrade 2", {},
      MessageBoxKind::information, "Midi Device", "Could not open the selected MIDI input device: Zentor firmware upgrade 2" },
    { "OutputMissing", false, { { "Zentor firmware upgrade 4", false, true } }, true, "Zentor firmware upgrade 4", 1, "Connect, Erase, Activate",
      "Zentor firmware upgrade 4", { "in:Zentor firmware upgrade 4" },
      MessageBoxKind::information, "Midi Device", "Could not open the selected MIDI input device: Zentor firmware upgrade 4" },
    { "Activated", false, {}, false, "Zentor firmware upgrade", 2, "Erase, Activate, Select Version", "Zentor firmware upgrade",
      { "in:Zentor firmware upgrade", "out:Zentor firmware upgrade" }, MessageBoxKind::none, "", {} },
    { "ActivatedOnAnotherBootloaderName", false, { { "Zentor firmware upgrade 3" } }, true, "Zentor firmware upgrade 3", 2,
      "Erase, Activate, Select Version", "Zentor firmware upgrade 3", { "in:Zentor firmware upgrade 3", "out:Zentor firmware upgrade 3" },
      MessageBoxKind::none, "", {} },
    { "TwoBootloadersOfOtherNames", false, { { "Zentor firmware upgrade 3" } }, false, "Zentor firmware upgrade", 1, "Connect, Erase, Activate",
      "Zentor firmware upgrade", {}, MessageBoxKind::warning, "Step 3", kSeveral },
    // Windows names a second port of one name so: two units, however the names differ.
    { "TwoBootloadersWhoseNamesDifferByASuffix", false, { { "Zentor firmware upgrade-2" } }, false, "Zentor firmware upgrade", 1,
      "Connect, Erase, Activate", "Zentor firmware upgrade", {}, MessageBoxKind::warning, "Step 3", kSeveral },
    { "TwoBootloadersTheSuffixedOneChosen", false, { { "Zentor firmware upgrade-2" } }, false, "Zentor firmware upgrade-2", 1,
      "Connect, Erase, Activate", "Zentor firmware upgrade-2", {}, MessageBoxKind::warning, "Step 3", kSeveral },
    { "DebugModeTakesAnOrdinaryPort", true, {}, false, "USB Audio Device", 2, "Erase, Activate, Select Version", "USB Audio Device",
      { "in:USB Audio Device", "out:USB Audio Device" }, MessageBoxKind::none, "", {} },
    { "DebugModeTakesAGluedName", true, { { "Zentor firmware upgrade2" } }, false, "Zentor firmware upgrade2", 2, "Erase, Activate, Select Version",
      "Zentor firmware upgrade2", { "in:Zentor firmware upgrade2", "out:Zentor firmware upgrade2" }, MessageBoxKind::none, "", {} },
    { "DebugModeRefusedPort", true, { { "Zentor firmware upgrade 2", true } }, true, "Zentor firmware upgrade 2", 1, "Connect, Erase, Activate",
      "Zentor firmware upgrade 2", {},
      MessageBoxKind::information, "Midi Device", "Could not open the selected MIDI input device: Zentor firmware upgrade 2" },
};
// clang-format on

struct ActivateOutcome : public ConnectionFixture,
                         public ::testing::WithParamInterface<ActivateRow>
{
};

using ActivateStep = ConnectionFixture;

} // namespace

// The order matters: the extra ports come after Erase, because Erase would refuse to work beside
// another boot-loader, and before the press, because the dialog lists what is there at that
// moment.
TEST_P (ActivateOutcome, LeavesTheWizardAsTheUserExpects)
{
    const auto& row = GetParam();

    sim::ControllerConfig config;
    // The simulated restart takes no time, so the boot-loader's port does not have to be waited
    // for.
    config.restartTimeMs = 0;
    auto& unit = plugInUnit (config);
    // A port that belongs to no unit: the wrong choice in normal use, an accepted one in debug
    // mode.
    ports.addPort ("USB Audio Device");

    makeWizard();

    // The T key switches debug mode over, so one press on a new wizard turns it on, here for
    // Connect and Erase as well.
    if (row.debug)
        wizard->keyPressed (juce::KeyPress ('T'));

    connectAndErase (unit);
    // Drops the pauses of Connect and Erase, so that the single 500 expected below belongs to
    // Activate.
    clock.pauses.clear();

    // Ports that show up once the unit is in its boot-loader (Erase refuses to send a unit into
    // its boot-loader beside one already there).
    if (row.unitUnplugged)
        unit.unplug();

    for (const auto& extra : row.extras)
    {
        auto layout = sim::EndpointLayout::named (extra.name);
        layout.refusesToOpen = extra.refusing;
        layout.hasOutput = ! extra.inputOnly;
        ports.plugIn (layout);
    }

    // What holds while the dialog is open. It has to be copied then, because the buttons are
    // unlocked again by the time the press returns.
    struct AtDialog
    {
        juce::String enabled;
        std::vector<int> pauses;
        bool handlerExists;
    };
    std::vector<AtDialog> atDialog;
    // Set after Connect has shown its own dialog, so exactly one entry is expected. It refers to
    // locals of this test and must not be called after the test ends.
    prompts.onDeviceDialog = [&]
    { atDialog.push_back ({ enabledSteps(), clock.lengths(), wizard->getMidiInputHandler() != nullptr }); };

    activate (row.choice);

    ASSERT_EQ (atDialog.size(), 1u);
    EXPECT_EQ (atDialog[0].enabled, "Activate") << "Connect and Erase are locked while the dialog is open";
    EXPECT_EQ (atDialog[0].pauses, (std::vector<int> { 500 })) << "the step pauses before the dialog";
    EXPECT_TRUE (atDialog[0].handlerExists);

    EXPECT_EQ (wizard->getCurrentStep(), row.step);
    // Progress goes up by 0.2 for each finished step, starting from 0.2 at step 0: step 1 gives
    // 0.4 and step 2 gives 0.6.
    EXPECT_DOUBLE_EQ (wizard->getProgress(), row.step == 2 ? 0.6 : 0.4);
    EXPECT_EQ (enabledSteps(), row.enabled);
    EXPECT_EQ (wizard->getBootloaderDeviceName(), row.bootloaderName);
    EXPECT_EQ (wizard->getControllerDeviceName(), kUnitPort) << "Activate leaves the controller's name alone";
    EXPECT_EQ (title(), kProductTitle);

    const auto held = heldPorts();
    EXPECT_EQ (held, row.held) << held.joinIntoString (", ");

    // The handler exists whatever the outcome, as it is made before the dialog opens. Its presence
    // therefore says nothing about success; whether its ports are open does.
    auto* handler = wizard->getMidiInputHandler();
    ASSERT_NE (handler, nullptr);
    // Open means input and output together: with OutputMissing the input is held, yet false is
    // expected.
    EXPECT_EQ (handler->arePortsOpen(), row.step == 2);
    EXPECT_EQ (handler->getProductId().id(), kSupportedProductId);

    const auto boxes = prompts.messageBoxes();

    if (row.boxKind == MessageBoxKind::none)
    {
        EXPECT_TRUE (boxes.empty());
    }
    else
    {
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].boxKind, row.boxKind);
        EXPECT_EQ (boxes[0].title, row.boxTitle);
        EXPECT_EQ (boxes[0].message, row.boxMessage);
    }

    const auto offered = prompts.offeredLists();
    // The first list is the one Connect offered and the second is Activate's. The checks below use
    // the second.
    ASSERT_EQ (offered.size(), 2u);
    EXPECT_EQ (offered[1].contains (kBootloaderPort), ! row.unitUnplugged) << "the restarted unit's port is listed";
    EXPECT_FALSE (offered[1].contains (kUnitPort)) << "its port of normal mode is gone";

    if (row.choice != nullptr)
    {
        EXPECT_TRUE (offered[1].contains (row.choice));
    }
}

// GoogleTest builds test names from these, so a row's name must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P (Rows, ActivateOutcome, ::testing::ValuesIn (kActivateRows),
                          [] (const ::testing::TestParamInfo<ActivateRow>& paramInfo)
                          { return std::string (paramInfo.param.name); });

// Five presses on one wizard: opened, dismissed, refused by name, failed to open, opened again.
// The held ports change only at presses that get as far as opening, and a failed opening leaves
// nothing held.
TEST_F (ActivateStep, PortsHeldFollowTheLastSuccessfulOpening)
{
    plugInUnitInBootloader();
    ports.addPort ("USB Audio Device");
    ports.addRefusingPort ("Busy Port");
    // With the product id given from the start, Activate can be pressed without Connect and Erase.
    // The unit is in its boot-loader already.
    makeWizard (kSupportedProductId);
    const juce::StringArray bootloaderHeld { "in:Zentor firmware upgrade", "out:Zentor firmware upgrade" };

    activate (kBootloaderPort);
    ASSERT_EQ (wizard->getCurrentStep(), 2);
    ASSERT_EQ (heldPorts(), bootloaderHeld);

    activate (nullptr);
    // Back from 2 to 1: a press that does not succeed also takes away the success of an earlier
    // one, although the ports are still open.
    EXPECT_EQ (wizard->getCurrentStep(), 1);
    EXPECT_EQ (heldPorts(), bootloaderHeld) << "dismissed: the ports stay as they were";
    EXPECT_EQ (wizard->getBootloaderDeviceName(), kBootloaderPort);

    activate ("USB Audio Device");
    EXPECT_EQ (wizard->getCurrentStep(), 1);
    EXPECT_EQ (heldPorts(), bootloaderHeld) << "refused name: nothing is opened or closed";
    // The stored name is now that of the refused port while the held ports are still the
    // boot-loader's, so the name alone does not tell what is open.
    EXPECT_EQ (wizard->getBootloaderDeviceName(), "USB Audio Device");

    // Debug mode takes any port, so that one another program holds can be chosen.
    wizard->keyPressed (juce::KeyPress ('T'));
    activate ("Busy Port");
    EXPECT_EQ (wizard->getCurrentStep(), 1);
    EXPECT_TRUE (heldPorts().isEmpty()) << "a failed opening still closed the old ports: " << heldPorts().joinIntoString (", ");
    EXPECT_FALSE (wizard->getMidiInputHandler()->arePortsOpen());
    // Debug mode goes off again, so that the last press has to pass the check of the name.
    wizard->keyPressed (juce::KeyPress ('T'));

    activate (kBootloaderPort);
    EXPECT_EQ (wizard->getCurrentStep(), 2);
    EXPECT_EQ (heldPorts(), bootloaderHeld);
    EXPECT_EQ (enabledSteps(), "Erase, Activate, Select Version");
}

TEST_F (ActivateStep, PressedTwiceWithTheSamePortClosesAndReopensIt)
{
    auto& unit = plugInUnitInBootloader();
    makeWizard (kSupportedProductId);
    const juce::StringArray bootloaderHeld { "in:Zentor firmware upgrade", "out:Zentor firmware upgrade" };

    activate (kBootloaderPort);
    ASSERT_EQ (wizard->getCurrentStep(), 2);
    // Kept to compare with the handler after the second press, since the wizard may be asked for
    // it at any time.
    auto* handler = wizard->getMidiInputHandler();

    // The unit comes back with fresh ports (as after a power cycle straight into its boot-loader):
    // what the first press opened is dead now, and only a real reopening reaches the unit.
    unit.plugIn (sim::ControllerMode::bootloader);

    activate (kBootloaderPort);
    EXPECT_EQ (wizard->getCurrentStep(), 2);
    EXPECT_EQ (enabledSteps(), "Erase, Activate, Select Version");
    EXPECT_EQ (wizard->getMidiInputHandler(), handler) << "the session object is kept, not replaced";
    EXPECT_EQ (heldPorts(), bootloaderHeld) << "the first press's ports were closed, not kept beside the new ones";

    // The image fills exactly one block. Byte i is i * 7 cut to eight bits, so byte 36 is 252 and
    // byte 37 is 259 - 256 = 3; neighbours differ, and shifted data would not compare equal.
    std::vector<juce::uint8> image (512);

    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<juce::uint8> (i * 7);

    // The file is deleted when this object goes, so it has to live until the image has been
    // loaded.
    juce::TemporaryFile file (".bin");
    ASSERT_TRUE (file.getFile().replaceWithData (image.data(), image.size()));
    loadImageFile (*handler, file.getFile());
    ASSERT_EQ (handler->flash (nullptr), std::nullopt) << "the reopened ports reach the unit";

    const auto report = unit.getReport();
    // 512 bytes give block 0 alone, just as the 1024 bytes in the next test give blocks 0 and 1.
    EXPECT_EQ (report.blocksWritten, (std::vector<int> { 0 }));
    // Compares as many bytes as the image has; flash behind them is not looked at.
    EXPECT_TRUE (std::equal (image.begin(), image.end(), report.flash.begin()));
}

// Two boot-loaders of one name in two sockets: Activate opens the one in the socket of the unit
// that Erase sent, although the list shows the other unit's first; with only another unit's
// boot-loader listed, it refuses with words that say so.
TEST_F (ActivateStep, TheUnitsBootLoaderIsFoundInItsSocketBesideAnothers)
{
    sim::ControllerConfig otherConfig;
    otherConfig.socket = "1-2";
    otherConfig.startMode = sim::ControllerMode::bootloader;
    otherConfig.restartTimeMs = 0;
    // Plugged in before the unit, which puts its boot-loader first in the list: a search by name
    // alone would open this one.
    auto& other = plugInUnit (otherConfig);

    sim::ControllerConfig config;
    config.socket = "1-1";
    config.restartTimeMs = 0;
    auto& unit = plugInUnit (config);

    makeWizard();
    connectAndErase (unit);
    ASSERT_EQ (prompts.messageBoxes().size(), 0u) << "a boot-loader in another socket is no reason to refuse";
    // Two equal names, so the choice made in the dialog cannot say which unit is meant. The socket
    // has to settle it.
    ASSERT_EQ (ports.getOutputNames(), juce::StringArray ({ kBootloaderPort, kBootloaderPort }));

    activate (kBootloaderPort);
    ASSERT_EQ (wizard->getCurrentStep(), 2);

    // One value throughout is enough here, because the test asks which unit got the blocks and not
    // what was in them.
    std::vector<juce::uint8> image (1024, 0x5a);
    juce::TemporaryFile file (".bin");
    ASSERT_TRUE (file.getFile().replaceWithData (image.data(), image.size()));
    loadImageFile (*wizard->getMidiInputHandler(), file.getFile());
    ASSERT_EQ (wizard->getMidiInputHandler()->flash (nullptr), std::nullopt);

    EXPECT_EQ (unit.getReport().blocksWritten, (std::vector<int> { 0, 1 }));
    // Frames are counted rather than blocks, so a message that wrote nothing would show as well.
    EXPECT_EQ (other.getReport().getFramesReceived(), 0) << "the other unit's boot-loader got nothing";

    // The unit is back in normal mode; only the other unit's boot-loader is listed.
    ASSERT_TRUE (unit.waitForMode (sim::ControllerMode::normal));
    activate (kBootloaderPort);
    EXPECT_EQ (wizard->getCurrentStep(), 1);
    ASSERT_NE (prompts.lastMessageBox(), nullptr);
    EXPECT_EQ (prompts.lastMessageBox()->message, juce::String (deviceFailureText (DeviceFailure::bootloaderNotAtSocket)));
    // Still zero, so the refused press sent nothing to the other unit either.
    EXPECT_EQ (other.getReport().getFramesReceived(), 0);
}
