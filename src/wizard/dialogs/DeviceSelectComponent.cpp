/*
 * Fills the shared list dialog with the MIDI input names and copies the selected name into a
 * string at each change, so that the caller can still read it once the modal loop has ended.
 */
#include "DeviceSelectComponent.h"

#include "../../device/PortNames.h"
#include "ModalDialog.h"

namespace zentor
{

DeviceSelectComponent::DeviceSelectComponent (MidiPorts& ports, Clock& clock)
    : ListDialogContent ("DeviceSelectComponent", "Connect", 300, &clock)
{
    list.addItemList (listMidiPortNames (ports, false), 1);
    list.setSelectedItemIndex (0, juce::dontSendNotification);
    // Copied by hand because the selection above sends no notification; with no inputs the name is
    // empty.
    selectedDeviceName = list.getText();
}

void DeviceSelectComponent::selectionChanged()
{
    selectedDeviceName = list.getText();
}

ProductId DeviceSelectComponent::identifySelectedDevice() const
{
    return identifyProduct (selectedDeviceName);
}

int runDeviceSelectDialog (DeviceSelectComponent& content, juce::Component& centreAround)
{
    return runModalDialog ("Choose Your Zentor Device", content, centreAround);
}

} // namespace zentor
