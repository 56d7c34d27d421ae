#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace zentor
{

class Clock;
class MidiPorts;

enum class MessageBoxKind
{
    none,
    information,
    warning
};

/** Every modal question the program asks the user, each as a call that returns what the user
    chose. The application uses systemPrompts() (the JUCE dialogs); tests script the answers. */
class Prompts
{
public:
    virtual ~Prompts() = default;

    /** The start-up warning, an OK/Cancel alert with the information symbol centred on the
        screen; true when the user pressed "OK" (or Return). */
    virtual bool showStartupWarning (const juce::String& title, const juce::String& message) = 0;

    /** A modal message box with the single button "OK"; returns when it is closed. */
    virtual void showMessageBox (MessageBoxKind kind, const juce::String& title, const juce::String& message) = 0;

    /** A modal box with two buttons (Return chooses the first, Escape the second); true when the
        first was chosen. */
    virtual bool askQuestion (MessageBoxKind kind, const juce::String& title, const juce::String& message,
                              const juce::String& firstButton, const juce::String& secondButton) = 0;

    struct DeviceChoice
    {
        bool confirmed = false; // Connect pressed (dialog result 1)
        juce::String name;      // the selected port name, read before the dialog content goes
    };

    /** The "Choose Your Zentor Device" dialog over the MIDI inputs of `ports`; its Cancel button
        pauses on `clock`. */
    virtual DeviceChoice chooseDevice (juce::Component& centreAround, MidiPorts& ports, Clock& clock) = 0;

    struct VersionChoice
    {
        bool confirmed = false; // Load pressed (dialog result 1)
        juce::URL url;          // selectedFirmwareUrl of the closed dialog
    };

    /** The "Firmware Version" dialog over a catalogue with at least one entry. */
    virtual VersionChoice chooseFirmwareVersion (juce::ValueTree& firmwareList,
                                                 const juce::String& serverBaseUrl,
                                                 juce::Component& centreAround) = 0;

    /** The native file chooser for one existing "*.bin" file; nothing when cancelled. */
    virtual std::optional<juce::File> chooseFirmwareFile (const juce::File& initialFileOrDirectory) = 0;
};

/** The JUCE dialogs, alert windows and file chooser. */
Prompts& systemPrompts();

} // namespace zentor
