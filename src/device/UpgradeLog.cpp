#include "UpgradeLog.h"

#include "BuildSettings.h"

#include <algorithm>

namespace zentor
{
namespace
{

/** The folder's logs beyond its newest `keep`, oldest first, go. */
void keepNewest (const juce::File& folder, int keep)
{
    auto logs = folder.findChildFiles (juce::File::findFiles, false, "*.log");

    if (logs.size() <= keep)
        return;

    std::sort (logs.begin(), logs.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getLastModificationTime() < b.getLastModificationTime()
                     || (a.getLastModificationTime() == b.getLastModificationTime() && a.getFileName() < b.getFileName()); });

    for (int i = 0; i < logs.size() - keep; ++i)
        logs.getReference (i).deleteFile();
}

} // namespace

std::unique_ptr<UpgradeLog> UpgradeLog::inFolder (const juce::File& folder, const juce::String& frontEnd, int keep)
{
    if (folder == juce::File() || ! folder.createDirectory())
        return std::unique_ptr<UpgradeLog> (new UpgradeLog ({}, frontEnd));

    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S");
    auto file = folder.getChildFile (stamp + ".log");

    for (int n = 2; file.exists(); ++n)
        file = folder.getChildFile (stamp + "-" + juce::String (n) + ".log");

    std::unique_ptr<UpgradeLog> log (new UpgradeLog (file, frontEnd));

    // Counted with the new log, so that the newest `keep` are left.
    keepNewest (folder, keep);
    return log;
}

std::unique_ptr<UpgradeLog> UpgradeLog::toFile (const juce::File& file, const juce::String& frontEnd)
{
    file.deleteFile();
    return std::unique_ptr<UpgradeLog> (new UpgradeLog (file, frontEnd));
}

UpgradeLog::UpgradeLog (const juce::File& file, const juce::String& frontEnd)
    : startedMs (juce::Time::getMillisecondCounterHiRes())
{
    if (file != juce::File())
    {
        stream = std::make_unique<juce::FileOutputStream> (file);

        if (! stream->openedOk())
            stream.reset();
    }

    note (juce::String ("TarvexK7 Upgrader ") + kApplicationVersion + " (build " + kApplicationBuild + "), " + frontEnd + ", "
          + juce::SystemStats::getOperatingSystemName() + (juce::SystemStats::isOperatingSystem64Bit() ? ", 64-bit" : ""));
    note ("started " + juce::Time::getCurrentTime().toISO8601 (true));
}

void UpgradeLog::note (const juce::String& line)
{
    if (stream == nullptr)
        return;

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startedMs) / 1000.0;
    *stream << "+" << juce::String (seconds, 3) << " s  " << line << "\n";

    // Out of the program line by line: a crash leaves what came before it.
    stream->flush();

    if (stream->getStatus().failed())
        stream.reset();
}

juce::File UpgradeLog::getFile() const
{
    return stream != nullptr ? stream->getFile() : juce::File();
}

juce::String UpgradeLog::nameOnly (const juce::File& file)
{
    return file.getFileName();
}

} // namespace zentor
