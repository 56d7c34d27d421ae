#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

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
    hold earlier runs. Each record is on the disk (synced, not only flushed) before append()
    returns, so that a crash or a power cut loses at most the unit in progress. */
class StationReport final
{
public:
    /** Opens the report before the first unit. A new (or empty) file gets the header at once. An
        existing one must be a regular file whose first line is the station's header; one whose last
        record was cut short by a crash is cut back to its last whole record. Any other file (a
        pipe, a device, another program's CSV, damage before the last line) is refused untouched,
        with the path and the reason in `whyNot`. */
    static std::unique_ptr<StationReport> open (const juce::File& file, juce::String& whyNot);

    static juce::StringArray header();

    juce::Result append (const juce::StringArray& cells);

    const juce::File& getFile() const noexcept { return file; }

private:
    explicit StationReport (juce::File file);

    juce::File file;
};

/** A moment as the report writes it: UTC, to the millisecond, with a Z (2026-12-16T17:57:44.196Z). */
juce::String utcTimestamp (const juce::Time& time);

/** Where a CSV text's last whole record ends, as RFC 4180 reads it (quoted cells may hold line
    breaks): the length of the text up to it, and the number of cells of each whole record. A
    record without its line break at the end is not whole. */
struct CsvScan
{
    int wholeLength = 0;
    std::vector<int> cellCounts;
};

CsvScan scanCsv (const juce::String& text);

/** The image's SHA-256 as 64 lowercase hex digits. */
juce::String sha256Hex (const juce::MemoryBlock& bytes);

} // namespace zentor
