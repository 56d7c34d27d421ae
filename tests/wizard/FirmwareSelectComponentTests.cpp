/*
 * Checks how the version dialog's content turns a catalogue tree into lines and the selected line
 * into a download address, and then shows it in a real modal dialog. Each child of the tree
 * becomes one line, and the address is the base followed by that entry's "fw" text, worked out
 * from the current selection when asked for. Most tests use the content without a window. The last
 * one needs a display and a timer that acts on the dialog, since the call that shows it does not
 * return until the dialog is closed.
 */
#include "wizard/dialogs/FirmwareSelectComponent.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zentor;

namespace
{

// Ends in a slash because the entry's text is appended to it as it stands.
const juce::String kBase = "https://firmware.example/tarvex/";

// The f elements become the children of the tree and their attributes become properties.
juce::ValueTree catalogue (const juce::String& xml)
{
    return juce::ValueTree::fromXml (xml);
}

juce::StringArray lines (FirmwareSelectComponent& component)
{
    juce::StringArray result;
    auto& list = component.getVersionList();

    for (int i = 0; i < list.getNumItems(); ++i)
        result.add (list.getItemText (i));

    return result;
}

// Leaves the line selected, so a later read of the component starts from it. Passing true to
// toString keeps the query part of the address.
juce::String urlOfLine (FirmwareSelectComponent& component, int index)
{
    component.getVersionList().setSelectedItemIndex (index, juce::dontSendNotification);
    return component.selectedFirmwareUrl().toString (true);
}

} // namespace

// A line is the name, " v" and the version, with an absent attribute counting as empty text: the
// third entry has neither and reads " v". Equal lines are both kept, because they can lead to
// different images.
TEST (FirmwareSelectComponent, OneLinePerEntryFirstSelected)
{
    auto list = catalogue (R"(<firmwares>
        <f pid="187" name="K7 Firmware" version="1.04" fw="k7/1.04.bin"/>
        <f pid="187" version="1.05" fw="k7/1.05.bin"/>
        <f pid="187" fw="k7/bare.bin"/>
        <f pid="187" name="K7 Firmware" version="1.04" fw="k7/1.04-again.bin"/>
        <f pid="187" name="K7 Firmware" version="0.99"/>
        </firmwares>)");
    FirmwareSelectComponent component (list, kBase);

    EXPECT_EQ (lines (component), juce::StringArray ({ "K7 Firmware v1.04", " v1.05", " v", "K7 Firmware v1.04", "K7 Firmware v0.99" }));
    EXPECT_EQ (component.getVersionList().getSelectedItemIndex(), 0);
    EXPECT_EQ (component.getVersionList().getItemId (4), 5) << "ids are the index plus one";
    EXPECT_EQ (component.selectedFirmwareUrl().toString (true), kBase + "k7/1.04.bin");

    // The position decides, even between equal lines; a missing "fw" is the bare base address.
    EXPECT_EQ (urlOfLine (component, 3), kBase + "k7/1.04-again.bin");
    EXPECT_EQ (urlOfLine (component, 1), kBase + "k7/1.05.bin");
    EXPECT_EQ (urlOfLine (component, 4), kBase);

    // Nothing selected: no address.
    component.getVersionList().setSelectedItemIndex (-1, juce::dontSendNotification);
    EXPECT_TRUE (component.selectedFirmwareUrl().isEmpty());

    EXPECT_EQ (list.getNumChildren(), 5) << "the catalogue is not changed";
}

TEST (FirmwareSelectComponent, ImageAddressIsTheBaseAndTheEntrysTextUnchanged)
{
    // Nothing of the entry's text is escaped, decoded, inserted or removed.
    const char* const texts[] { "k7/1.05.bin?a&b=c+d", "k7/a%20b.bin", "k7/x.bin?v=1&v=2#part", "k7/sp ace.bin?q" };

    for (const auto* text : texts)
    {
        // The tree is built directly and not from XML, where the "&" in these texts would need
        // escaping. With one entry, the first line is selected without further help.
        juce::ValueTree list ("firmwares");
        juce::ValueTree entry ("f");
        entry.setProperty ("fw", juce::String (text), nullptr);
        list.appendChild (entry, nullptr);
        FirmwareSelectComponent component (list, kBase);

        EXPECT_EQ (component.selectedFirmwareUrl().toString (true), kBase + text);
    }
}

TEST (FirmwareSelectComponent, SharesTheCataloguesDataAndLaysOutAtItsSize)
{
    // A ValueTree is a handle to shared data, so the component and this variable refer to the same
    // entries. The change made below reaches the address without rebuilding the component, which
    // shows that the address is not fixed at construction.
    auto list = catalogue (R"(<firmwares><f name="K7" version="1" fw="a.bin"/></firmwares>)");
    FirmwareSelectComponent component (list, kBase);

    // An entry whose "fw" changes after the dialog opened: the address follows the shared tree.
    list.getChild (0).setProperty ("fw", "b.bin", nullptr);
    EXPECT_EQ (component.selectedFirmwareUrl().toString (true), kBase + "b.bin");

    EXPECT_EQ (component.getWidth(), 300);
    EXPECT_EQ (component.getHeight(), 200);
    // The list ends at half the height, 76 + 24 = 100, with 8 pixels free on either side: 300 - 16
    // = 284.
    EXPECT_EQ (component.getVersionList().getBounds(), juce::Rectangle<int> (8, 76, 284, 24));
    EXPECT_EQ (component.getCancelButton().getBounds(), juce::Rectangle<int> (190, 160, 100, 30));
    EXPECT_EQ (component.getLoadButton().getBounds(), juce::Rectangle<int> (90, 160, 100, 30));
    EXPECT_EQ (component.getLoadButton().getButtonText(), "Load");
    EXPECT_EQ (component.getCancelButton().getButtonText(), "Cancel");

    // Outside a dialog window the buttons do nothing.
    component.buttonClicked (&component.getLoadButton());
    component.buttonClicked (&component.getCancelButton());
    EXPECT_EQ (component.selectedFirmwareUrl().toString (true), kBase + "b.bin");
}

namespace
{

/** Acts on the version dialog once it is up and modal, as a person at the screen would; gives up
    (closing whatever is modal) if it never comes. */
class DialogDriver final : private juce::Timer
{
public:
    using Action = std::function<void (juce::DialogWindow&)>;

    // Has to be constructed before the dialog is run: the timer then fires inside the modal loop,
    // while the caller is still blocked in it.
    explicit DialogDriver (Action actionToRun)
        : action (std::move (actionToRun))
    {
        startTimer (50);
    }
    // Stops the timer while the action still exists, so no callback can use a destroyed one.
    ~DialogDriver() override { stopTimer(); }

    bool acted = false;

private:
    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();

        // Another modal component, or a dialog not yet on screen, counts as still waiting. Acting
        // before the window is showing would be too early for key presses and screen positions.
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (modal); dialog != nullptr && dialog->isShowing())
        {
            // Stopped before the action runs, so that the action happens once even if it lets
            // further messages through.
            stopTimer();
            acted = true;
            action (*dialog);
            return;
        }

        // Gives up on tick 201, after about ten seconds at 50 ms each. Ending the modal state with
        // -1 lets the blocked call return with a value that neither Load (1) nor Cancel (0) gives,
        // so the test fails instead of hanging.
        if (++ticks > 200)
        {
            stopTimer();

            if (modal != nullptr)
                modal->exitModalState (-1);
        }
    }

    Action action;
    int ticks = 0;
};

} // namespace

TEST (FirmwareSelectComponent, ARealDialogIsLoadedAndEscapedAsAPersonWould)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs an X display: run through scripts/with-display.sh (make test does)";

    auto list = catalogue (R"(<firmwares>
        <f pid="187" name="K7 Firmware" version="1.04" fw="k7/1.04.bin"/>
        <f pid="187" name="K7 Firmware" version="1.05" fw="k7/1.05.bin"/>
        </firmwares>)");

    // A real desktop window for the dialog to be centred on. Its nominal centre is (200 + 257, 150
    // + 232) = (457, 382), but the check below reads the actual screen bounds and allows 40
    // pixels.
    juce::Component wizardStandIn;
    wizardStandIn.setBounds (200, 150, 514, 464);
    wizardStandIn.addToDesktop (0);
    wizardStandIn.setVisible (true);

    FirmwareSelectComponent content (list, kBase);

    juce::String title;
    bool resizable = true;
    bool nativeTitleBar = false;
    juce::Point<int> dialogCentre;

    // Copies what is to be checked out of the dialog while it is up; the expectations run after it
    // has closed.
    const auto pickSecond = [&] (juce::DialogWindow& dialog)
    {
        title = dialog.getName();
        resizable = dialog.isResizable();
        nativeTitleBar = dialog.isUsingNativeTitleBar();
        dialogCentre = dialog.getScreenBounds().getCentre();

        // Open the list, choose the second line, press Load.
        content.getVersionList().showPopup();
        content.getVersionList().setSelectedItemIndex (1, juce::sendNotificationSync);
        content.getVersionList().hidePopup();
        // The click is posted, so the dialog closes after this action has returned and not
        // underneath it.
        content.getLoadButton().triggerClick();
    };

    DialogDriver pickSecondAndLoad (pickSecond);

    const auto loaded = runFirmwareSelectDialog (content, wizardStandIn);

    ASSERT_TRUE (pickSecondAndLoad.acted) << "the dialog never came up";
    EXPECT_EQ (loaded, 1);
    EXPECT_EQ (content.selectedFirmwareUrl().toString (true), kBase + "k7/1.05.bin");
    EXPECT_EQ (title, "Firmware Version");
    EXPECT_FALSE (resizable);
    EXPECT_TRUE (nativeTitleBar);
    EXPECT_LE (dialogCentre.getDistanceFrom (wizardStandIn.getScreenBounds().getCentre()), 40) << "centred on the wizard";
    EXPECT_EQ (content.getParentComponent(), nullptr) << "the window gives its content back";

    // Escape, as a key press reaching the window, closes it with 0; so does Cancel.
    DialogDriver pressEscape ([] (juce::DialogWindow& dialog)
                              { dialog.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)); });

    // The same content is shown again, which works because the previous window released it. The
    // first driver stopped its timer when it acted, so it does not touch this dialog.
    EXPECT_EQ (runFirmwareSelectDialog (content, wizardStandIn), 0);
    EXPECT_TRUE (pressEscape.acted);

    DialogDriver pressCancel ([&content] (juce::DialogWindow&)
                              { content.getCancelButton().triggerClick(); });

    EXPECT_EQ (runFirmwareSelectDialog (content, wizardStandIn), 0);
    EXPECT_TRUE (pressCancel.acted);
}
