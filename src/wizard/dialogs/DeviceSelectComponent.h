#pragma once

#include "../../device/ProductId.h"
#include "../../platform/Clock.h"
#include "../../platform/MidiPorts.h"
#include "ListDialogContent.h"

namespace zentor
{

/** Content of the "Choose Your Zentor Device" dialog: a list of the MIDI input names, Connect
    (result 1) and Cancel, which waits 300 ms before it closes. */
class DeviceSelectComponent final : public ListDialogContent
{
public:
    /** The list holds the MIDI inputs of `ports`; Cancel pauses on `clock`. */
    DeviceSelectComponent (MidiPorts& ports, Clock& clock);

    const juce::String& getSelectedDeviceName() const noexcept { return selectedDeviceName; }
    ProductId identifySelectedDevice() const;

    juce::ComboBox& getDeviceList() noexcept { return getList(); }
    juce::TextButton& getConnectButton() noexcept { return getConfirmButton(); }

private:
    void selectionChanged() override;

    juce::String selectedDeviceName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSelectComponent)
};

/** Shows the dialog modally, centred over `centreAround`: 1 when confirmed with Connect. */
int runDeviceSelectDialog (DeviceSelectComponent& content, juce::Component& centreAround);

} // namespace zentor
