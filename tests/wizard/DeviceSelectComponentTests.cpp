/*
 * Builds the device selection content over simulated MIDI ports and checks what its list offers,
 * where its parts are placed and what a caller reads back. The ports are added before the content
 * is constructed, because the tests expect the list to be filled and its first item selected from
 * the start. From then on the combo box holds the state: the name and the identified product are
 * checked again after the selection changes. Nothing here opens a window, so the message loop is
 * run by hand where something posted has to arrive.
 */
#include "TestClock.h"
#include "simulator/VirtualMidiPorts.h"
#include "wizard/dialogs/DeviceSelectComponent.h"

#include <gtest/gtest.h>

using namespace zentor;

// The dialog's content on its own, without a window (the real dialog is tested in gui_connection).

namespace
{

struct ChangeCounter final : public juce::ComboBox::Listener
{
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    int changes = 0;
};

juce::StringArray itemsOf (juce::ComboBox& list)
{
    juce::StringArray items;

    for (int i = 0; i < list.getNumItems(); ++i)
        items.add (list.getItemText (i));

    return items;
}

} // namespace

// The five added ports and one output-only endpoint give two lines. Both blank names are dropped,
// the second "USB Audio Device" folds into the first, and the order of first appearance is kept.
// Item ids are the index plus one, since a JUCE combo box reserves id 0 for "nothing selected".
TEST (DeviceSelectComponent, BuildsItsContentFromTheInputPorts)
{
    sim::VirtualMidiPorts ports;
    zentor::testing::TestClock clock;

    for (const char* name : { "  ", "USB Audio Device", "TARVEX K7 Kestrin Vale", "USB Audio Device", "" })
        ports.addPort (name);

    // An endpoint without an input side; its name has to be absent from the list below.
    auto outputOnly = sim::EndpointLayout::named ("Output only");
    outputOnly.hasInput = false;
    ports.plugIn (outputOnly);

    DeviceSelectComponent content (ports, clock);

    EXPECT_EQ (content.getName(), "DeviceSelectComponent");
    EXPECT_EQ (content.getWidth(), 300);
    EXPECT_EQ (content.getHeight(), 200);

    // Children in the order they were added: Connect, Cancel, the list.
    ASSERT_EQ (content.getNumChildComponents(), 3);
    EXPECT_EQ (content.getChildComponent (0), &content.getConnectButton());
    EXPECT_EQ (content.getChildComponent (1), &content.getCancelButton());
    EXPECT_EQ (content.getChildComponent (2), &content.getDeviceList());

    for (auto* child : content.getChildren())
        EXPECT_TRUE (child->isVisible());

    EXPECT_EQ (content.getConnectButton().getButtonText(), "Connect");
    EXPECT_EQ (content.getCancelButton().getButtonText(), "Cancel");

    auto& list = content.getDeviceList();
    EXPECT_EQ (list.getName(), "");
    EXPECT_EQ (itemsOf (list), juce::StringArray ({ "USB Audio Device", "TARVEX K7 Kestrin Vale" }));
    EXPECT_EQ (list.getItemId (0), 1);
    EXPECT_EQ (list.getItemId (1), 2);
    EXPECT_EQ (list.getSelectedItemIndex(), 0);
    EXPECT_EQ (content.getSelectedDeviceName(), "USB Audio Device");
    // A name that matches no known product gives the unknown id, so a caller can tell such a
    // device from a supported one.
    EXPECT_EQ (content.identifySelectedDevice().id(), kUnknownProductId);

    // Layout at the fixed size.
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (8, 76, 284, 24));
    EXPECT_EQ (content.getConnectButton().getBounds(), juce::Rectangle<int> (90, 160, 100, 30));
    EXPECT_EQ (content.getCancelButton().getBounds(), juce::Rectangle<int> (190, 160, 100, 30));
}

TEST (DeviceSelectComponent, LayoutFollowsTheSize)
{
    sim::VirtualMidiPorts ports;
    zentor::testing::TestClock clock;
    DeviceSelectComponent content (ports, clock);

    // The rows follow one rule: the list is the width minus 16 and starts at half the height minus
    // 24, Connect starts at the width minus 210 and both buttons at the height minus 40. For 401 x
    // 301 the list is 385 wide at y = 150 - 24 = 126, the half being rounded down, and Connect is
    // at (191, 261).
    const struct
    {
        int width, height;
        juce::Rectangle<int> list, connect, cancel;
    } cases[] {
        { 300, 200, { 8, 76, 284, 24 }, { 90, 160, 100, 30 }, { 190, 160, 100, 30 } },
        { 401, 301, { 8, 126, 385, 24 }, { 191, 261, 100, 30 }, { 291, 261, 100, 30 } },
        { 250, 100, { 8, 26, 234, 24 }, { 40, 60, 100, 30 }, { 140, 60, 100, 30 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        // JUCE lays the children out inside this call when the size changes, so the bounds can be
        // read at once. The first row repeats the initial size and so checks the layout made at
        // construction.
        content.setSize (c.width, c.height);
        EXPECT_EQ (content.getDeviceList().getBounds(), c.list);
        EXPECT_EQ (content.getConnectButton().getBounds(), c.connect);
        EXPECT_EQ (content.getCancelButton().getBounds(), c.cancel);
    }
}

TEST (DeviceSelectComponent, SelectionIsWhatTheCallerReads)
{
    sim::VirtualMidiPorts ports;
    zentor::testing::TestClock clock;
    ports.addPort ("USB Audio Device");
    ports.addPort ("TARVEX K7 Kestrin Vale");
    ports.addPort ("Zentor firmware upgrade");

    DeviceSelectComponent content (ports, clock);
    ChangeCounter counter;
    // The listener joins after construction, so what it could still catch is a notification posted
    // earlier and delivered late. The loop run below gives such a message 50 ms to arrive.
    content.getDeviceList().addListener (&counter);

    // The first item was selected without a notification, now or later.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (content.getSelectedDeviceName(), "USB Audio Device");

    // A synchronous notification reaches the listener before the call returns, so the counter can
    // be checked without running the loop.
    content.getDeviceList().setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (content.getSelectedDeviceName(), "TARVEX K7 Kestrin Vale");
    EXPECT_EQ (content.identifySelectedDevice().id(), kSupportedProductId);

    content.getDeviceList().setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (content.getSelectedDeviceName(), "Zentor firmware upgrade");
    EXPECT_EQ (content.identifySelectedDevice().id(), kUnknownProductId);

    // The buttons do nothing outside a dialog window: the selection stays, nothing breaks.
    content.getConnectButton().triggerClick();
    content.getCancelButton().triggerClick();
    // triggerClick posts the click instead of handling it on the spot, so both clicks take effect
    // during this run of the loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (content.getSelectedDeviceName(), "Zentor firmware upgrade");

    // The counter is declared after the content and destroyed before it, so it has to leave the
    // list first.
    content.getDeviceList().removeListener (&counter);
}

TEST (DeviceSelectComponent, WithoutInputsTheListIsEmptyAndTheNameToo)
{
    sim::VirtualMidiPorts ports;
    zentor::testing::TestClock clock;
    ports.addPort (" ");
    // The supported unit's own name on an output-only endpoint: if outputs were looked at, the
    // product below would be identified.
    auto outputOnly = sim::EndpointLayout::named ("TARVEX K7 Kestrin Vale");
    outputOnly.hasInput = false;
    ports.plugIn (outputOnly);

    DeviceSelectComponent content (ports, clock);

    EXPECT_EQ (content.getDeviceList().getNumItems(), 0);
    EXPECT_EQ (content.getDeviceList().getSelectedItemIndex(), -1);
    EXPECT_EQ (content.getSelectedDeviceName(), "");
    EXPECT_EQ (content.identifySelectedDevice().id(), kUnknownProductId);
}
