#include "DialogDriver.h"

#include "TestClock.h"
#include "TestUpgradeLock.h"
#include "simulator/SimulatedController.h"
#include "wizard/FirmwareUpgradeComponent.h"

using namespace zentor;
using namespace zentor::testing;

// The "Choose Your Zentor Device" dialog in a real window on the test display, driven from outside
// with real mouse and key events, as a person would.

namespace
{

constexpr const char* kHostTitle = "Device Dialog Host";
const juce::Point<int> kHostPosition { 120, 90 };

/** The left and top edges of a window's frame, from its _NET_FRAME_EXTENTS (left, right, top, bottom). */
juce::Point<int> frameOffset (const juce::String& properties)
{
    const auto extents = juce::StringArray::fromTokens (properties.fromFirstOccurrenceOf ("_NET_FRAME_EXTENTS(CARDINAL) = ", false, false)
                                                            .upToFirstOccurrenceOf ("\n", false, false),
                                                        ",", "");
    return extents.size() == 4 ? juce::Point<int> (extents[0].trim().getIntValue(), extents[2].trim().getIntValue()) : juce::Point<int>();
}

/** A visible window, away from the screen's centre, whose content the dialog centres over. */
struct DeviceDialog : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            << "these tests need an X display: run them through scripts/with-display.sh";

        host = std::make_unique<juce::DocumentWindow> (kHostTitle, juce::Colours::lightgrey, juce::DocumentWindow::closeButton);
        host->setUsingNativeTitleBar (true);
        auto content = std::make_unique<juce::Component>();
        content->setSize (514, 464);
        host->setContentOwned (content.release(), true);
        host->setTopLeftPosition (kHostPosition);
        showAndSettle (*host, juce::String ("^") + kHostTitle + "$");
    }

    void TearDown() override
    {
        host.reset();
        ASSERT_TRUE (xdisplay::waitForNoWindow (DialogDriver::kTitleRegex)) << "the dialog is gone";
    }

    /** Shows the dialog over the host's content while `actions` run; returns the dialog's result. */
    int runDialog (DeviceSelectComponent& content, const DialogDriver::Actions& actions)
    {
        DialogDriver driver (actions);
        watch = std::make_unique<DialogWatch> (driver);

        const auto result = runDeviceSelectDialog (content, *host->getContentComponent());
        returnedAt = juce::Time::getMillisecondCounterHiRes();
        watch->detach();

        EXPECT_FALSE (watch->timedOut) << "the person's actions did not close the dialog; presses: "
                                       << watch->presses.joinIntoString ("; ") << " window "
                                       << (watch->facts.has_value() ? watch->facts->xWindow : juce::String ("?"));
        EXPECT_TRUE (driver.finished()) << "the person's actions failed: " << driver.failure();
        return result;
    }

    sim::VirtualMidiPorts ports;
    TestClock clock; // real time: Cancel's pause is seen as a person sees it
    std::unique_ptr<juce::DocumentWindow> host;
    std::unique_ptr<DialogWatch> watch;
    double returnedAt = 0.0;
};

} // namespace

TEST_F (DeviceDialog, OpensAsAFixedModalWindowCentredOverItsComponent)
{
    for (const char* name : { " ", "USB Audio Device", "", "USB Audio Device", "TARVEX K7 Kestrin Vale", "\t" })
        ports.addPort (name);

    DeviceSelectComponent content (ports, clock);
    const auto result = runDialog (content, DialogDriver::clickConnect());
    EXPECT_EQ (result, 1);

    ASSERT_TRUE (watch->facts.has_value());
    const auto& f = *watch->facts;

    EXPECT_EQ (f.title, "Choose Your Zentor Device");
    EXPECT_EQ (f.xTitle, "Choose Your Zentor Device");
    EXPECT_TRUE (f.modal);
    EXPECT_TRUE (f.nativeTitleBar);
    EXPECT_FALSE (f.resizable);

    // The window manager offers no resizing or maximising, only moving and closing.
    const auto allowed = f.xProperties.fromFirstOccurrenceOf ("_NET_WM_ALLOWED_ACTIONS", false, false)
                             .upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_FALSE (allowed.contains ("_NET_WM_ACTION_RESIZE")) << allowed;
    EXPECT_FALSE (allowed.contains ("_NET_WM_ACTION_MAXIMIZE")) << allowed;
    EXPECT_TRUE (allowed.contains ("_NET_WM_ACTION_CLOSE")) << allowed;
    EXPECT_TRUE (allowed.contains ("_NET_WM_ACTION_MOVE")) << allowed;

    // 300 x 200 of content fill the client area, laid out as designed.
    EXPECT_EQ (f.contentBounds, juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_EQ (f.windowBounds.getWidth(), 300);
    EXPECT_EQ (f.windowBounds.getHeight(), 200);
    EXPECT_EQ (f.xGeometry.getWidth(), 300);
    EXPECT_EQ (f.xGeometry.getHeight(), 200);

    // What the window manager was told when the window was made: a window told another size may be
    // given that size when it is mapped.
    const auto hints = f.xProperties.fromFirstOccurrenceOf ("WM_NORMAL_HINTS", false, false)
                           .upToFirstOccurrenceOf ("WM_ICON_NAME", false, false);
    EXPECT_TRUE (hints.contains ("size: 300 by 200")) << hints;
    EXPECT_EQ (f.list, juce::Rectangle<int> (8, 76, 284, 24));
    EXPECT_EQ (f.connect, juce::Rectangle<int> (90, 160, 100, 30));
    EXPECT_EQ (f.cancel, juce::Rectangle<int> (190, 160, 100, 30));

    // Centred over the host's content. The window manager frames each window where it asked its
    // client area to be and may then move it by the frame's left and top edges; whether the
    // framework has heard of that yet differs from run to run, so either is taken, nothing else.
    const auto offset = f.windowBounds.getCentre() - host->getContentComponent()->getScreenBounds().getCentre();
    const auto frame = frameOffset (f.xProperties);
    EXPECT_TRUE (offset == juce::Point<int>() || offset == frame)
        << "off centre by (" << offset.toString() << "); the frame's offset is (" << frame.toString() << ")";

    // Each name once, blanks not at all; the first is selected.
    EXPECT_EQ (f.items, juce::StringArray ({ "USB Audio Device", "TARVEX K7 Kestrin Vale" }));
    EXPECT_EQ (f.selectedAtOpening, "USB Audio Device");
    EXPECT_EQ (content.getSelectedDeviceName(), "USB Audio Device");
    EXPECT_EQ (watch->connectClicks, 1);
}

TEST_F (DeviceDialog, HowThePersonLeavesItDecidesTheResult)
{
    struct Row
    {
        const char* what;
        juce::StringArray portNames;
        DialogDriver::Actions actions;
        bool confirmed;
        const char* selected;
        int cancelClicks;
    };

    const juce::StringArray twoPorts { "USB Audio Device", "TARVEX K7 Kestrin Vale" };

    const Row rows[] {
        { "Connect", twoPorts, DialogDriver::clickConnect(), true, "USB Audio Device", 0 },
        { "another item, then Connect", twoPorts, DialogDriver::chooseNextItem() + DialogDriver::clickConnect(),
          true, "TARVEX K7 Kestrin Vale", 0 },
        { "past duplicates and blanks to the next name",
          { "USB Audio Device", "  ", "USB Audio Device", "", "TARVEX K7 Kestrin Vale" },
          DialogDriver::chooseNextItem() + DialogDriver::clickConnect(),
          true,
          "TARVEX K7 Kestrin Vale",
          0 },
        { "Connect on an empty list", {}, DialogDriver::clickConnect(), true, "", 0 },
        { "Cancel", twoPorts, DialogDriver::clickCancel(), false, "USB Audio Device", 1 },
        { "another item, then Cancel", twoPorts, DialogDriver::chooseNextItem() + DialogDriver::clickCancel(),
          false, "TARVEX K7 Kestrin Vale", 1 },
        { "Escape", twoPorts, DialogDriver::pressEscape(), false, "USB Audio Device", 0 },
        { "the title bar's close box", twoPorts, DialogDriver::closeBox(), false, "USB Audio Device", 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        std::vector<sim::EndpointId> endpoints;

        for (const auto& name : row.portNames)
            endpoints.push_back (ports.addPort (name));

        DeviceSelectComponent content (ports, clock);
        const auto result = runDialog (content, row.actions);

        EXPECT_EQ (result == 1, row.confirmed) << "result " << result;
        EXPECT_EQ (content.getSelectedDeviceName(), row.selected);
        EXPECT_EQ (watch->cancelClicks, row.cancelClicks);
        EXPECT_EQ (watch->connectClicks, row.confirmed ? 1 : 0);
        EXPECT_TRUE (xdisplay::waitForNoWindow (DialogDriver::kTitleRegex));

        if (row.cancelClicks > 0)
        {
            // Cancel pauses before it closes the dialog.
            ASSERT_GT (watch->cancelPressedAt, 0.0);
            EXPECT_GE (returnedAt - watch->cancelPressedAt, 299.0);
        }

        std::cout << "[          ] " << row.what << ": dialog returned " << juce::roundToInt (returnedAt - watch->shownAt)
                  << " ms after the person was let go" << std::endl;

        watch.reset();

        for (auto id : endpoints)
            ports.unplug (id);
    }
}

TEST_F (DeviceDialog, ConnectStepWithTheRealDialogNamesTheUnitInTheTitle)
{
    // The wizard in a window on the screen; the person picks the unit, second in the list.
    ports.addPort ("USB Audio Device");
    sim::SimulatedController unit (ports);
    TestClock shortClock (20);
    TestUpgradeLock upgradeLock;
    Platform platform { ports, systemPrompts(), shortClock, upgradeLock, "https://127.0.0.1:1/" };

    host.reset();
    juce::DocumentWindow window ("TarvexK7 (Kestrin Vale) Upgrader V1.11", juce::Colours::lightgrey, juce::DocumentWindow::closeButton);
    window.setUsingNativeTitleBar (true);
    auto* wizard = new FirmwareUpgradeComponent (kUnknownProductId, true, platform);
    window.setContentOwned (wizard, true);
    window.setTopLeftPosition (200, 120);
    showAndSettle (window, "^TarvexK7 \\(Kestrin Vale\\) Upgrader V1\\.11$");

    DialogDriver driver (DialogDriver::chooseNextItem() + DialogDriver::clickConnect());
    DialogWatch dialogWatch (driver);
    wizard->connectClicked();
    dialogWatch.detach();

    EXPECT_FALSE (dialogWatch.timedOut);
    EXPECT_TRUE (driver.finished()) << driver.failure();
    ASSERT_TRUE (dialogWatch.facts.has_value());
    const auto offset = dialogWatch.facts->windowBounds.getCentre() - wizard->getScreenBounds().getCentre();
    const auto frame = frameOffset (dialogWatch.facts->xProperties);
    EXPECT_TRUE (offset == juce::Point<int>() || offset == frame)
        << "centred over the wizard, but off by (" << offset.toString() << "); the frame's offset is (" << frame.toString() << ")";
    EXPECT_EQ (dialogWatch.facts->items, juce::StringArray ({ "USB Audio Device", "TARVEX K7 Kestrin Vale" }));

    EXPECT_EQ (wizard->getControllerDeviceName(), "TARVEX K7 Kestrin Vale");
    EXPECT_EQ (wizard->getCurrentStep(), 0);
    EXPECT_TRUE (wizard->getStepButton (1).isEnabled());

    // The title on the screen, as the window manager shows it.
    EXPECT_TRUE (pumpUntil ([]
                            { return ! xdisplay::findWindows ("^Firmware Upgrade: TarvexK7 \\(Kestrin Vale\\)$").isEmpty(); },
                            20000));

    window.clearContentComponent(); // the wizard goes before the unit and its ports
}
