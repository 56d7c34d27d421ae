#pragma once

#include "platform/MidiPorts.h"
#include "wizard/Prompts.h"

#include <deque>
#include <functional>
#include <vector>

namespace zentor::testing
{

/** Prompts answered from a script, recording everything that was shown. A prompt with no answer
    left in its queue fails the running test and answers as a dismissal would. */
class ScriptedPrompts final : public Prompts
{
public:
    struct Shown
    {
        juce::String kind; // "startup", "message", "question", "device", "version", "file"
        MessageBoxKind boxKind = MessageBoxKind::none;
        juce::String title;
        juce::String message;
        juce::StringArray choices; // device names offered, version lines, or a question's buttons
    };

    /** Answers, consumed in order per kind of prompt. */
    std::deque<bool> startupAnswers;
    std::deque<DeviceChoice> deviceChoices;
    std::deque<std::function<VersionChoice (juce::ValueTree&, const juce::String&)>> versionChoices;
    std::deque<std::optional<juce::File>> fileChoices;
    std::deque<bool> questionAnswers; // true: the first button

    /** Called when a message box is shown (for example to act while it is "open"). */
    std::function<void (const Shown&)> onMessageBox;

    /** Called when the device dialog is about to open, before it reads the ports (for example to
        look at the wizard at that moment, or to change the ports). */
    std::function<void()> onDeviceDialog;

    std::vector<Shown> shown;

    /** Choose the device of this name (confirmed), or dismiss the dialog. */
    void chooseDeviceNamed (const juce::String& name) { deviceChoices.push_back ({ true, name }); }
    void dismissDeviceDialog() { deviceChoices.push_back ({ false, {} }); }

    std::vector<Shown> messageBoxes() const;
    const Shown* lastMessageBox() const;

    /** The device names the device dialogs offered, one list per showing. */
    std::vector<juce::StringArray> offeredLists() const;

    bool showStartupWarning (const juce::String& title, const juce::String& message) override;
    void showMessageBox (MessageBoxKind kind, const juce::String& title, const juce::String& message) override;
    bool askQuestion (MessageBoxKind kind, const juce::String& title, const juce::String& message,
                      const juce::String& firstButton, const juce::String& secondButton) override;
    DeviceChoice chooseDevice (juce::Component& centreAround, MidiPorts& ports, Clock& clock) override;
    VersionChoice chooseFirmwareVersion (juce::ValueTree& firmwareList, const juce::String& serverBaseUrl,
                                         juce::Component& centreAround) override;
    std::optional<juce::File> chooseFirmwareFile (const juce::File& initialFileOrDirectory) override;

    juce::File lastFileChooserStart;
};

} // namespace zentor::testing
