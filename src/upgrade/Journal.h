#pragma once

#include "UpgradeStage.h"

#include "../device/UpgradeLog.h"
#include "../firmware/ImageFetch.h"
#include "../platform/MidiPorts.h"

#include <optional>

namespace zentor
{

/** Every line of an upgrade's log that more than one front end writes, written here alone, so that
    the logs of the window, of `upgrade` and of the station read alike: the same words for the same
    events, and names from outside quoted and made safe. Writes nothing without a log. */
class Journal final
{
public:
    explicit Journal (UpgradeLog* logToWrite) noexcept
        : log (logToWrite)
    {
    }

    /** A line of one front end's own (the station's unit number, the window's Activate). */
    void note (const juce::String& line);

    /** The system's MIDI inputs and outputs, in its order. */
    void portLists (MidiPorts& ports);

    void controllerChosen (const juce::String& port, bool recovering);
    void bootloaderChosen (const juce::String& port);
    void enterUpgradeModeSent (const juce::String& port);
    void stage (UpgradeStage stage);
    void framesCounted (int sent, int replies);

    /** "download of NAME vVERSION from ADDRESS failed: WHAT: WHY" (the address alone when the entry
        is not known), as downloadFailedLine says it. */
    void downloadFailed (const juce::String& image, const ImageFetchProblem& problem);
    static juce::String downloadFailedLine (const juce::String& image, const ImageFetchProblem& problem);

    /** The result line: upgraded, or failed with the text shown (and, for the command line, its exit code). */
    void upgraded();
    void failed (const juce::String& text, std::optional<int> exitCode = std::nullopt);

    /** Where the unit ended up. */
    void unitState (const juce::String& state);

    /** What the MIDI system reported meanwhile (MidiPorts::takeSystemMessages). */
    void systemMessages (const juce::StringArray& lines);

    /** The reset of units left in their boot-loaders: `when` is "at closing", "at the end". */
    void leftoversReset (const juce::String& when, const juce::StringArray& ports);

    /** "NAME vVERSION from ADDRESS", as the logs name a catalogue's image. */
    static juce::String catalogueImage (const juce::String& name, const juce::String& version, const juce::String& address);

    /** Names as a log shows them: each quoted and made safe, "(none)" for none. */
    static juce::String names (const juce::StringArray& list);

private:
    UpgradeLog* const log;
};

} // namespace zentor
