#pragma once

#include "../platform/MidiPorts.h"
#include "../sources/ProductId.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentor
{

/** Content of the "Choose Your Zentor Device" dialog: a list of the MIDI input names, Connect
    (result 1) and Cancel. */
class DeviceSelectComponent final : public juce::Component,
                                    public juce::Button::Listener,
                                    public juce::ComboBox::Listener
{
public:
    explicit DeviceSelectComponent (MidiPorts& ports = systemMidiPorts());
    ~DeviceSelectComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;

    const juce::String& getSelectedDeviceName() const noexcept { return selectedDeviceName; }
    ProductId identifySelectedDevice() const;

    juce::ComboBox& getDeviceList() noexcept { return deviceList; }
    juce::TextButton& getConnectButton() noexcept { return connectButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    juce::String selectedDeviceName;
    juce::ComboBox deviceList;
    juce::TextButton cancelButton;
    juce::TextButton connectButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSelectComponent)
};

/** Shows the dialog modally, centred over `centreAround`: 1 when confirmed with Connect. */
int runDeviceSelectDialog (DeviceSelectComponent& content, juce::Component& centreAround);

} // namespace zentor
