/*
 * Builds and keeps a CSV report on disk. Opening a report either starts a file with the header
 * line or checks an existing one: the text is read whole, compared with the header, scanned into
 * records and, if its tail is incomplete, truncated to the last whole record. Appending then
 * formats cells through the same quoting code and syncs them, with the file opened afresh for each
 * write, so the object holds just a path. open() must succeed first, because the constructor is
 * private and checks nothing.
 */
#include "StationReport.h"

#include <juce_cryptography/juce_cryptography.h>

#include <ctime>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zentor
{

juce::String csvCell (const juce::String& text)
{
    auto cell = text;

    // The apostrophe goes in before the quoting test, so that it ends up inside the quotes: =1,2
    // becomes '=1,2 and then "'=1,2". A plain -5 is changed too, to '-5.
    if (cell.isNotEmpty() && juce::String ("=+-@\t\r").containsChar (cell[0]))
        cell = "'" + cell;

    const auto needsQuotes = cell.containsAnyOf (",\"\r\n") || cell != cell.trim();

    if (! needsQuotes)
        return cell;

    return "\"" + cell.replace ("\"", "\"\"") + "\"";
}

juce::String csvRecord (const juce::StringArray& cells)
{
    juce::StringArray quoted;

    for (const auto& cell : cells)
        quoted.add (csvCell (cell));

    return quoted.joinIntoString (",") + "\r\n";
}

StationReport::StationReport (juce::File fileToUse)
    : file (std::move (fileToUse))
{
}

// open() compares this line, as csvRecord() writes it, with the start of an existing file.
// Changing a name or the order makes it refuse reports written before the change.
juce::StringArray StationReport::header()
{
    return { "time", "unit", "port", "image", "sha256", "result", "failure", "seconds", "socket" };
}

juce::String utcTimestamp (const juce::Time& time)
{
    const auto ms = time.toMilliseconds();
    // Whole seconds go through the calendar conversion and the remainder is printed apart: 1007 ms
    // gives second 1 and "007", so 1970-01-01T00:00:01.007Z.
    const auto seconds = static_cast<std::time_t> (ms / 1000);
    std::tm utc {};
#if JUCE_WINDOWS
    gmtime_s (&utc, &seconds);
#else
    gmtime_r (&seconds, &utc);
#endif
    char text[32] {};
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &utc);
    return juce::String (text) + "." + juce::String (static_cast<int> (ms % 1000)).paddedLeft ('0', 3) + "Z";
}

// Walks the text once, counting commas and line feeds outside quotes only. For "a,b\r\nc" it gives
// one record of 2 cells and a wholeLength of 5; the trailing c is left out.
CsvScan scanCsv (const juce::String& text)
{
    CsvScan scan;
    auto inQuotes = false;
    auto cells = 1;
    int index = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++index)
    {
        const auto c = p.getAndAdvance();

        if (inQuotes)
        {
            // A doubled quote stays inside; a single one ends the quoted part.
            if (c == '"' && *p == '"')
            {
                ++p;
                // The second quote of the pair is consumed here, so the index must move with it or
                // wholeLength would fall short.
                ++index;
            }
            else if (c == '"')
            {
                inQuotes = false;
            }
        }
        else if (c == '"')
        {
            inQuotes = true;
        }
        else if (c == ',')
        {
            ++cells;
        }
        else if (c == '\n')
        {
            scan.cellCounts.push_back (cells);
            scan.wholeLength = index + 1;
            cells = 1;
        }
    }

    return scan;
}

namespace
{

/** A new file's name is on the disk only once its folder is synced too. */
void syncFolderOf (const juce::File& file)
{
#if ! JUCE_WINDOWS
    const auto folder = ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);

    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
#else
    juce::ignoreUnused (file);
#endif
}

/** Writes the text at the end of the file and syncs it to the disk. */
juce::Result writeSynced (const juce::File& file, const juce::String& text)
{
    // Opened for each record and closed again: nothing waits in a buffer between two units.
    juce::FileOutputStream stream (file);

    if (stream.failedToOpen())
        return juce::Result::fail (stream.getStatus().getErrorMessage());

    // No UTF-16, no byte order mark and unchanged line ends: the bytes must stay those that open()
    // later compares with the header.
    stream.writeText (text, false, false, nullptr);

    // JUCE's flush syncs the file to the disk (fsync, FlushFileBuffers).
    stream.flush();
    return stream.getStatus();
}

/** What a report's path holds, when it is not a regular file (or a link to one). */
juce::String whatElseItIs (const juce::File& file)
{
#if ! JUCE_WINDOWS
    struct stat status
    {};

    // A path that cannot be examined, such as a file not yet created, counts as no obstacle;
    // open() then goes on to create it.
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
        return {};

    if (S_ISDIR (status.st_mode))
        return "it is a folder";

    if (S_ISFIFO (status.st_mode))
        return "it is a pipe";

    if (S_ISCHR (status.st_mode) || S_ISBLK (status.st_mode))
        return "it is a device";

    if (S_ISSOCK (status.st_mode))
        return "it is a socket";

    if (! S_ISREG (status.st_mode))
        return "it is not a regular file";
#else
    if (file.isDirectory())
        return "it is a folder";
#endif

    return {};
}

} // namespace

std::unique_ptr<StationReport> StationReport::open (const juce::File& file, juce::String& whyNot)
{
    const auto refuse = [&] (const juce::String& why)
    {
        whyNot = "Cannot write the report " + file.getFullPathName() + ": " + why;
        return nullptr;
    };

    // Asked before the path is opened or read, since reading a pipe can block.
    if (const auto kind = whatElseItIs (file); kind.isNotEmpty())
        return refuse (kind + "; a report must be a regular file");

    const auto headerLine = csvRecord (header());

    if (! file.existsAsFile() || file.getSize() == 0)
    {
        if (const auto written = writeSynced (file, headerLine); written.failed())
            return refuse (written.getErrorMessage());

        syncFolderOf (file);
        return std::unique_ptr<StationReport> (new StationReport (file));
    }

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return refuse ("it cannot be read");

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize()));

    if (! text.startsWith (headerLine))
        return refuse ("its first line is not the station's header (" + StationReport::header().joinIntoString (",") + "): it is not a station's report");

    const auto scan = scanCsv (text);

    // The header record is counted as well; each whole record must have its 9 cells.
    for (const auto cells : scan.cellCounts)
        if (cells != header().size())
            return refuse ("a record of it does not have the report's " + juce::String (header().size()) + " cells: the file is damaged");

    // Only the last record may be cut short (a crash while it was written): back to the last whole one.
    const auto wholeBytes = text.substring (0, scan.wholeLength).getNumBytesAsUTF8();

    // wholeLength counts characters but the file is cut in bytes, hence the UTF-8 measure: an é is
    // one character and two bytes.
    if (wholeBytes < bytes.getSize())
    {
        juce::FileOutputStream stream (file);

        // The order matters: truncate() cuts at the current position, and a new stream on an
        // existing file starts at its end.
        if (stream.failedToOpen() || ! stream.setPosition (static_cast<juce::int64> (wholeBytes)) || stream.truncate().failed())
            return refuse ("its last record, cut short, cannot be removed");

        stream.flush();
    }

    return std::unique_ptr<StationReport> (new StationReport (file));
}

// The number of cells is not checked here: the caller must pass as many as header() has, in its
// order, or the next open() refuses the file.
juce::Result StationReport::append (const juce::StringArray& cells)
{
    if (const auto written = writeSynced (file, csvRecord (cells)); written.failed())
        return juce::Result::fail ("Cannot write the report " + file.getFullPathName() + ": " + written.getErrorMessage());

    return juce::Result::ok();
}

juce::String sha256Hex (const juce::MemoryBlock& bytes)
{
    return juce::SHA256 (bytes).toHexString();
}

} // namespace zentor
