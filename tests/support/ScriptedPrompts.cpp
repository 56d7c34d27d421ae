/*
 * Answers the wizard's prompts without showing anything: each call records what the user would
 * have seen, then hands back the next answer the test has queued, oldest first. The record is made
 * before the queue is looked at, so an unexpected prompt is in it too. When no answer is left, the
 * prompt fails the test and returns false or an empty result, so that the caller can go on instead
 * of waiting. Message boxes need no answer and only run a hook.
 */
#include "ScriptedPrompts.h"

#include "device/PortNames.h"

#include <gtest/gtest.h>

namespace zentor::testing
{

std::vector<ScriptedPrompts::Shown> ScriptedPrompts::messageBoxes() const
{
    std::vector<Shown> boxes;

    for (const auto& s : shown)
        if (s.kind == "message")
            boxes.push_back (s);

    return boxes;
}

// Searches from the newest entry back, passing over prompts of other kinds. The pointer leads into
// the record itself, not to a copy, and is null if no message box was shown.
const ScriptedPrompts::Shown* ScriptedPrompts::lastMessageBox() const
{
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (it->kind == "message")
            return &*it;

    return nullptr;
}

bool ScriptedPrompts::showStartupWarning (const juce::String& title, const juce::String& message)
{
    shown.push_back ({ "startup", MessageBoxKind::information, title, message, {} });

    if (startupAnswers.empty())
    {
        ADD_FAILURE() << "unexpected start-up warning";
        return false;
    }

    const auto answer = startupAnswers.front();
    startupAnswers.pop_front();
    return answer;
}

void ScriptedPrompts::showMessageBox (MessageBoxKind kind, const juce::String& title, const juce::String& message)
{
    shown.push_back ({ "message", kind, title, message, {} });

    // Called after recording, so the hook can already find this box through lastMessageBox().
    if (onMessageBox != nullptr)
        onMessageBox (shown.back());
}

bool ScriptedPrompts::askQuestion (MessageBoxKind kind, const juce::String& title, const juce::String& message,
                                   const juce::String& firstButton, const juce::String& secondButton)
{
    shown.push_back ({ "question", kind, title, message, { firstButton, secondButton } });

    if (questionAnswers.empty())
    {
        ADD_FAILURE() << "unexpected question: " << title << ": " << message;
        return false;
    }

    const auto answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
}

std::vector<juce::StringArray> ScriptedPrompts::offeredLists() const
{
    std::vector<juce::StringArray> lists;

    for (const auto& s : shown)
        if (s.kind == "device")
            lists.push_back (s.choices);

    return lists;
}

Prompts::DeviceChoice ScriptedPrompts::chooseDevice (juce::Component&, MidiPorts& ports, Clock&)
{
    // Runs before the ports are listed, so a port that the hook plugs in or unplugs is reflected
    // in the recorded choices.
    if (onDeviceDialog != nullptr)
        onDeviceDialog();

    shown.push_back ({ "device", MessageBoxKind::none, "Choose Your Zentor Device", {}, listMidiPortNames (ports, false) });

    if (deviceChoices.empty())
    {
        ADD_FAILURE() << "unexpected device dialog";
        return {};
    }

    // Handed back as queued, without being compared with the list just recorded.
    auto choice = deviceChoices.front();
    deviceChoices.pop_front();
    return choice;
}

Prompts::VersionChoice ScriptedPrompts::chooseFirmwareVersion (juce::ValueTree& firmwareList, const juce::String& serverBaseUrl,
                                                               juce::Component&)
{
    Shown s { "version", MessageBoxKind::none, "Firmware Version", {}, {} };

    // An entry named "Unit" with version "1.2" is recorded as "Unit v1.2".
    for (const auto& entry : firmwareList)
        s.choices.add (entry["name"].toString() + " v" + entry["version"].toString());

    shown.push_back (s);

    if (versionChoices.empty())
    {
        ADD_FAILURE() << "unexpected version dialog";
        return {};
    }

    // The queued answer is a function, since it needs the list and server address that are known
    // only now. It is copied out and removed from the queue before it runs.
    auto answer = versionChoices.front();
    versionChoices.pop_front();
    return answer (firmwareList, serverBaseUrl);
}

std::optional<juce::File> ScriptedPrompts::chooseFirmwareFile (const juce::File& initialFileOrDirectory)
{
    // Kept apart from the record, and overwritten by each call, so it holds the latest starting
    // place only.
    lastFileChooserStart = initialFileOrDirectory;
    shown.push_back ({ "file", MessageBoxKind::none, "Choose The Firmware File", {}, {} });

    if (fileChoices.empty())
    {
        ADD_FAILURE() << "unexpected file chooser";
        return std::nullopt;
    }

    auto answer = fileChoices.front();
    fileChoices.pop_front();
    return answer;
}

} // namespace zentor::testing
