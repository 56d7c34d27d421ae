/*
 * Turns the events of an upgrade into log lines. Each method builds its text and hands it to note,
 * which drops it when there is no log, so callers need no check of their own. A Journal holds
 * nothing but the pointer to the log, so one can be made for a single line and thrown away, as
 * long as the log outlives it.
 */
#include "Journal.h"
#include "SafeText.h"

namespace zentor
{

void Journal::note (const juce::String& line)
{
    if (log != nullptr)
        log->note (line);
}

juce::String Journal::names (const juce::StringArray& list)
{
    juce::StringArray shown;

    for (const auto& name : list)
        shown.add (quoted (name));

    // Two ports A and B give "A", "B", each in its own quotes, so a comma inside a name is not
    // read as a separator.
    return shown.isEmpty() ? juce::String ("(none)") : shown.joinIntoString (", ");
}

juce::String Journal::catalogueImage (const juce::String& name, const juce::String& version, const juce::String& address)
{
    return displaySafe (name) + " v" + displaySafe (version) + " from " + displaySafe (address);
}

void Journal::portLists (MidiPorts& ports)
{
    // note would drop the lines anyway; leaving here also spares reading both port lists for
    // nothing.
    if (log == nullptr)
        return;

    note ("MIDI inputs: " + names (ports.getInputNames()));
    note ("MIDI outputs: " + names (ports.getOutputNames()));
}

void Journal::controllerChosen (const juce::String& port, bool recovering)
{
    note ("controller chosen: " + quoted (port) + (recovering ? " (finishing an interrupted upgrade)" : ""));
}

void Journal::bootloaderChosen (const juce::String& port)
{
    note ("boot-loader chosen: " + quoted (port));
}

void Journal::enterUpgradeModeSent (const juce::String& port)
{
    note ("enter-upgrade-mode message sent to " + quoted (port));
}

void Journal::stage (UpgradeStage stage)
{
    note (juce::String ("stage ") + upgradeStageKey (stage) + ": " + upgradeStageText (stage));
}

void Journal::framesCounted (int sent, int replies)
{
    note ("frames sent " + juce::String (sent) + ", replies received " + juce::String (replies));
}

void Journal::downloadFailed (const juce::String& image, const ImageFetchProblem& problem)
{
    note (downloadFailedLine (image, problem));
}

juce::String Journal::downloadFailedLine (const juce::String& image, const ImageFetchProblem& problem)
{
    // `image` goes in as given, already made safe when it comes from catalogueImage; the detail is
    // made safe here.
    auto line = "download of " + image + " failed: " + firmwareFailureText (problem.failure);

    if (problem.detail.isNotEmpty())
        line << ": " << displaySafe (problem.detail);

    return line;
}

void Journal::upgraded()
{
    note (UpgradeLog::kUpgradedResult);
}

void Journal::failed (const juce::String& text, std::optional<int> exitCode)
{
    // With text T and exit code 3 the line is "result: failed, exit code 3: T"; without a code it
    // is "result: failed: T".
    note ("result: failed" + (exitCode.has_value() ? ", exit code " + juce::String (*exitCode) : juce::String()) + ": " + text);
}

void Journal::unitState (const juce::String& state)
{
    note ("the unit: " + state);
}

void Journal::systemMessages (const juce::StringArray& lines)
{
    // One log line per message, so that each carries the prefix; an empty list writes nothing.
    for (const auto& line : lines)
        note ("MIDI system: " + line);
}

void Journal::leftoversReset (const juce::String& when, const juce::StringArray& ports)
{
    note ("reset " + when + ": " + names (ports));
}

} // namespace zentor
