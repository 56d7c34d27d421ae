#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** One cell of a CSV file as RFC 4180 writes it: quoted when it holds a comma, a quote, a line
    break or leading/trailing spaces (quotes doubled inside). A text that a spreadsheet would take
    for a formula (it starts with =, +, -, @, a tab or a carriage return) gets a leading apostrophe
    first, so that a name from a port or a catalogue is never run as one. */
juce::String csvCell (const juce::String& text);

/** The cells as one CSV record, ended with CRLF as RFC 4180 asks. */
juce::String csvRecord (const juce::StringArray& cells);

/** The station's report: one record per attempted unit, appended to a CSV file that may already
    hold earlier runs. The header goes in first when the file is new or empty. Each record is on
    the disk (synced, not only flushed) before append() returns, so that a crash or a power cut
    loses at most the unit in progress. */
class StationReport final
{
public:
    explicit StationReport (juce::File file);

    static juce::StringArray header();

    juce::Result append (const juce::StringArray& cells);

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;
};

/** The image's SHA-256 as 64 lowercase hex digits. */
juce::String sha256Hex (const juce::MemoryBlock& bytes);

} // namespace zentor
