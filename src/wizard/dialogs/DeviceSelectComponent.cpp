#include "DeviceSelectComponent.h"

#include "PortNames.h"

#include "../platform/ModalDialog.h"

namespace zentor
{

DeviceSelectComponent::DeviceSelectComponent (MidiPorts& ports)
    : juce::Component ("DeviceSelectComponent")
{
    addAndMakeVisible (connectButton);
    connectButton.setButtonText ("Connect");
    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText ("Cancel");
    addAndMakeVisible (deviceList);

    deviceList.addItemList (listMidiPortNames (ports, false), 1);
    deviceList.setSelectedItemIndex (0, juce::dontSendNotification);
    selectedDeviceName = deviceList.getText();

    connectButton.addListener (this);
    cancelButton.addListener (this);
    deviceList.addListener (this);

    setSize (300, 200);
}

DeviceSelectComponent::~DeviceSelectComponent()
{
    deviceList.removeListener (this);
    cancelButton.removeListener (this);
    connectButton.removeListener (this);
}

void DeviceSelectComponent::paint (juce::Graphics&)
{
}

void DeviceSelectComponent::resized()
{
    deviceList.setBounds (8, getHeight() / 2 - 24, getWidth() - 16, 24);

    auto strip = getLocalBounds().removeFromBottom (30).translated (-10, -10);
    cancelButton.setBounds (strip.removeFromRight (100));
    connectButton.setBounds (strip.removeFromRight (100));
}

void DeviceSelectComponent::buttonClicked (juce::Button* button)
{
    auto* dialog = findParentComponentOfClass<juce::DialogWindow>();

    if (dialog == nullptr)
        return;

    if (button == &cancelButton)
    {
        juce::Thread::sleep (300);
        dialog->closeButtonPressed();
    }
    else if (button == &connectButton)
    {
        dialog->exitModalState (1);
    }
}

void DeviceSelectComponent::comboBoxChanged (juce::ComboBox* comboBox)
{
    selectedDeviceName = comboBox->getText();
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
