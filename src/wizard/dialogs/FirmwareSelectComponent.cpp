#include "FirmwareSelectComponent.h"

#include "../platform/ModalDialog.h"

namespace zentor
{

FirmwareSelectComponent::FirmwareSelectComponent (juce::ValueTree& list, const juce::String& serverBaseUrl)
    : firmwareList (list),
      baseUrl (serverBaseUrl)
{
    addAndMakeVisible (loadButton);
    loadButton.setButtonText ("Load");
    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText ("Cancel");
    addAndMakeVisible (versionList);

    // Item ids must not be 0: the id is the entry's index plus one.
    for (int i = 0; i < firmwareList.getNumChildren(); ++i)
    {
        const auto entry = firmwareList.getChild (i);
        versionList.addItem (entry["name"].toString() + " v" + entry["version"].toString(), i + 1);
    }

    versionList.setSelectedItemIndex (0, juce::sendNotificationAsync);

    loadButton.addListener (this);
    cancelButton.addListener (this);
    versionList.addListener (this);

    setSize (300, 200);
}

FirmwareSelectComponent::~FirmwareSelectComponent()
{
    versionList.removeListener (this);
    cancelButton.removeListener (this);
    loadButton.removeListener (this);
}

void FirmwareSelectComponent::paint (juce::Graphics&)
{
}

void FirmwareSelectComponent::resized()
{
    versionList.setBounds (8, getHeight() / 2 - 24, getWidth() - 16, 24);

    auto strip = getLocalBounds().removeFromBottom (30).translated (-10, -10);
    cancelButton.setBounds (strip.removeFromRight (100));
    loadButton.setBounds (strip.removeFromRight (100));
}

void FirmwareSelectComponent::buttonClicked (juce::Button* button)
{
    auto* dialog = findParentComponentOfClass<juce::DialogWindow>();

    if (dialog == nullptr)
        return;

    if (button == &cancelButton)
        dialog->closeButtonPressed();
    else if (button == &loadButton)
        dialog->exitModalState (1);
}

void FirmwareSelectComponent::comboBoxChanged (juce::ComboBox*)
{
}

juce::URL FirmwareSelectComponent::selectedFirmwareUrl() const
{
    const auto index = versionList.getSelectedItemIndex();

    if (index >= 0 && index < firmwareList.getNumChildren())
        // The address is the base followed by the entry's text as the server wrote it: parsing it
        // would re-encode its query and could drop a parameter.
        return juce::URL::createWithoutParsing (baseUrl + firmwareList.getChild (index)["fw"].toString());

    return {};
}

int runFirmwareSelectDialog (FirmwareSelectComponent& content, juce::Component& centreAround)
{
    return runModalDialog ("Firmware Version", content, centreAround);
}

} // namespace zentor
