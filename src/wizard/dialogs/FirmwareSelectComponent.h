#pragma once

#include "ListDialogContent.h"

namespace zentor
{

/** Content of the "Firmware Version" dialog: one line per catalogue entry ("name vversion"),
    Load (result 1) and Cancel. */
class FirmwareSelectComponent final : public ListDialogContent
{
public:
    /** `serverBaseUrl` is the address the entries' "fw" paths are relative to. */
    FirmwareSelectComponent (juce::ValueTree& firmwareList, const juce::String& serverBaseUrl);

    /** The image address of the selected entry, or an empty URL when none is selected. */
    juce::URL selectedFirmwareUrl() const;

    juce::ComboBox& getVersionList() noexcept { return getList(); }
    juce::TextButton& getLoadButton() noexcept { return getConfirmButton(); }

private:
    juce::ValueTree firmwareList;
    juce::String baseUrl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareSelectComponent)
};

/** Shows the dialog modally, centred over `centreAround`: 1 when confirmed with Load. */
int runFirmwareSelectDialog (FirmwareSelectComponent& content, juce::Component& centreAround);

} // namespace zentor
