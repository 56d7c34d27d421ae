/*
 * Puts the wizard's questions to the user through JUCE's alert windows, its file chooser and the
 * two list dialogs. Each call blocks in a modal loop and returns the answer directly, so the
 * wizard's steps can be written as straight-line code. The message box, the two-button question
 * and the file chooser restore the keyboard focus here; the list dialogs have that done for them
 * in runModalDialog().
 */
#include "../Prompts.h"

#include "DeviceSelectComponent.h"
#include "FirmwareSelectComponent.h"
#include "FocusReturn.h"

namespace zentor
{
namespace
{

// The none case leaves the switch for the final return, so a value outside the enumeration gets no
// icon either.
juce::MessageBoxIconType iconFor (MessageBoxKind kind)
{
    // clang-format off
    switch (kind)
    {
        case MessageBoxKind::information: return juce::MessageBoxIconType::InfoIcon;
        case MessageBoxKind::warning:     return juce::MessageBoxIconType::WarningIcon;
        case MessageBoxKind::none:        break;
    }
    // clang-format on

    return juce::MessageBoxIconType::NoIcon;
}

// Holds no state between calls, so one shared instance is enough.
class JucePrompts final : public Prompts
{
public:
    bool showStartupWarning (const juce::String& title, const juce::String& message) override
    {
        // Empty button texts give the framework's own "OK" and "Cancel".
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, title, message, {}, {}, nullptr, nullptr);
    }

    void showMessageBox (MessageBoxKind kind, const juce::String& title, const juce::String& message) override
    {
        const ScopedFocusReturn focusReturn;
        juce::AlertWindow::showMessageBox (iconFor (kind), title, message);
    }

    bool askQuestion (MessageBoxKind kind, const juce::String& title, const juce::String& message,
                      const juce::String& firstButton, const juce::String& secondButton) override
    {
        const ScopedFocusReturn focusReturn;
        return juce::AlertWindow::showOkCancelBox (iconFor (kind), title, message, firstButton, secondButton, nullptr, nullptr);
    }

    DeviceChoice chooseDevice (juce::Component& centreAround, MidiPorts& ports, Clock& clock) override
    {
        // The content lives in this stack frame and the dialog does not own it, so it can still be
        // read after the window has deleted itself.
        DeviceSelectComponent content (ports, clock);
        const auto result = runDeviceSelectDialog (content, centreAround);
        // The name is filled in after Cancel as well, so callers must test confirmed before they
        // use it.
        return { result == 1, content.getSelectedDeviceName() };
    }

    VersionChoice chooseFirmwareVersion (juce::ValueTree& firmwareList, const juce::String& serverBaseUrl,
                                         juce::Component& centreAround) override
    {
        FirmwareSelectComponent content (firmwareList, serverBaseUrl);
        const auto result = runFirmwareSelectDialog (content, centreAround);
        // The address is worked out from the list's selection after the dialog has closed, and
        // stays empty unless Load was pressed.
        return { result == 1, result == 1 ? content.selectedFirmwareUrl() : juce::URL() };
    }

    std::optional<juce::File> chooseFirmwareFile (const juce::File& initialFileOrDirectory) override
    {
        const ScopedFocusReturn focusReturn;
        juce::FileChooser chooser ("Choose The Firmware File", initialFileOrDirectory, "*.bin", true);

        if (chooser.browseForFileToOpen())
            return chooser.getResult();

        return std::nullopt;
    }
};

} // namespace

Prompts& systemPrompts()
{
    // Created at the first call and kept until the program exits, so the returned reference can be
    // held.
    static JucePrompts prompts;
    return prompts;
}

} // namespace zentor
