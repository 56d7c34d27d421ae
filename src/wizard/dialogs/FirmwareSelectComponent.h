#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentor
{

/** Content of the "Firmware Version" dialog: one line per catalogue entry ("name vversion"),
    Load (result 1) and Cancel. */
class FirmwareSelectComponent final : public juce::Component,
                                      public juce::Button::Listener,
                                      public juce::ComboBox::Listener
{
public:
    /** `serverBaseUrl` is the address the entries' "fw" paths are relative to. */
    FirmwareSelectComponent (juce::ValueTree& firmwareList, const juce::String& serverBaseUrl);
    ~FirmwareSelectComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;

    /** The image address of the selected entry, or an empty URL when none is selected. */
    juce::URL selectedFirmwareUrl() const;

    juce::ComboBox& getVersionList() noexcept { return versionList; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

private:
    juce::ComboBox versionList;
    juce::TextButton cancelButton;
    juce::TextButton loadButton;
    juce::ValueTree firmwareList;
    juce::String baseUrl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareSelectComponent)
};

/** Shows the dialog modally, centred over `centreAround`: 1 when confirmed with Load. */
int runFirmwareSelectDialog (FirmwareSelectComponent& content, juce::Component& centreAround);

} // namespace zentor
