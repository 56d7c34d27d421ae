#include "StationReport.h"

#include <juce_cryptography/juce_cryptography.h>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zentor
{

juce::String csvCell (const juce::String& text)
{
    auto cell = text;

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

juce::StringArray StationReport::header()
{
    return { "time", "unit", "port", "image", "sha256", "result", "failure", "seconds" };
}

namespace
{

/** Whether the file's last byte ends a line: a record cut short by a crash does not. */
bool endsWithLineBreak (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (stream.failedToOpen() || stream.getTotalLength() == 0)
        return true;

    stream.setPosition (stream.getTotalLength() - 1);
    return stream.readByte() == '\n';
}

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

} // namespace

juce::Result StationReport::append (const juce::StringArray& cells)
{
    const auto isNew = ! file.existsAsFile() || file.getSize() == 0;
    const auto cutShort = ! isNew && ! endsWithLineBreak (file);

    // Opened for each record and closed again: nothing waits in a buffer between two units.
    juce::FileOutputStream stream (file);

    if (stream.failedToOpen())
        return juce::Result::fail ("Cannot write the report " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage());

    if (isNew)
        stream.writeText (csvRecord (header()), false, false, nullptr);
    else if (cutShort)
        stream.writeText ("\r\n", false, false, nullptr);

    stream.writeText (csvRecord (cells), false, false, nullptr);

    // JUCE's flush syncs the file to the disk (fsync, FlushFileBuffers).
    stream.flush();

    if (stream.getStatus().failed())
        return juce::Result::fail ("Cannot write the report " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage());

    if (isNew)
        syncFolderOf (file);

    return juce::Result::ok();
}

juce::String sha256Hex (const juce::MemoryBlock& bytes)
{
    return juce::SHA256 (bytes).toHexString();
}

} // namespace zentor
