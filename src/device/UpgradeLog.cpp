#include "UpgradeLog.h"

#include "BuildSettings.h"

#include <algorithm>

namespace zentor
{
namespace
{

/** A log file's name: the time to the millisecond, and a number when that name is taken. Both
    sort as the times do ('.' before '_'; the number has two digits). */
juce::File freeLogName (const juce::File& folder, const juce::Time& time, int attempt)
{
    auto name = time.formatted ("%Y-%m-%d_%H-%M-%S") + "_" + juce::String (time.getMilliseconds()).paddedLeft ('0', 3);

    if (attempt > 1)
        name << "_" << juce::String (attempt).paddedLeft ('0', 2);

    return folder.getChildFile (name + ".log");
}

constexpr const char* kNoteSeparator = " s  ";
constexpr const char* kResultPrefix = "result: ";

/** The note of a line as `note` writes it ("+12.345 s  text"); nothing for any other line. */
juce::String noteOf (const juce::String& line)
{
    if (! line.startsWithChar ('+') || ! line.contains (kNoteSeparator))
        return {};

    return line.fromFirstOccurrenceOf (kNoteSeparator, false, false);
}

} // namespace

std::unique_ptr<UpgradeLog> UpgradeLog::inFolder (const juce::File& folder, const juce::String& frontEnd, int keep)
{
    return std::unique_ptr<UpgradeLog> (new UpgradeLog (folder, frontEnd, keep));
}

std::unique_ptr<UpgradeLog> UpgradeLog::toFile (const juce::File& target, const juce::String& frontEnd, juce::String& whyNot)
{
    auto opened = LogFile::openNamed (target, whyNot);

    if (opened == nullptr)
        return nullptr;

    std::unique_ptr<UpgradeLog> log (new UpgradeLog ({}, frontEnd, 0));
    log->file = std::move (opened);
    log->kept = true;
    log->write (std::exchange (log->pending, {}));
    return log;
}

UpgradeLog::UpgradeLog (const juce::File& folderToUse, const juce::String& frontEnd, int keep)
    : folder (folderToUse),
      keepCount (keep),
      startedMs (juce::Time::getMillisecondCounterHiRes())
{
    note (juce::String ("TarvexK7 Upgrader ") + kApplicationVersion + " (build " + kApplicationBuild + "), " + frontEnd + ", "
          + juce::SystemStats::getOperatingSystemName() + (juce::SystemStats::isOperatingSystem64Bit() ? ", 64-bit" : ""));
    note ("started " + juce::Time::getCurrentTime().toISO8601 (true));
}

UpgradeLog::~UpgradeLog() = default;

void UpgradeLog::note (const juce::String& line)
{
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startedMs) / 1000.0;
    const auto text = "+" + juce::String (seconds, 3) + kNoteSeparator + line + "\n";

    if (kept)
        write (text);
    else
        pending << text;
}

void UpgradeLog::keep (bool holdingUpgradeLock)
{
    if (kept)
        return;

    kept = true;
    openInFolder (holdingUpgradeLock);
    write (std::exchange (pending, {}));
}

/** How often making the log folder is tried again after another log made part of it meanwhile. */
constexpr int kFolderAttempts = 8;

void UpgradeLog::openInFolder (bool holdingUpgradeLock)
{
    if (folder == juce::File())
        return;

    // Another log kept at the same moment (a parallel station's unit) may make the folder, or one
    // above it, between the look and the making: then the making is tried again, one level further.
    auto created = folder.createDirectory();

    for (int attempt = 0; attempt < kFolderAttempts && created.failed() && ! folder.isDirectory(); ++attempt)
        created = folder.createDirectory();

    if (created.failed() && ! folder.isDirectory())
    {
        problem = "the folder " + folder.getFullPathName() + " cannot be made: " + created.getErrorMessage();
        return;
    }

    const auto time = juce::Time::getCurrentTime();
    juce::String whyNot;

    for (int attempt = 1; attempt < 100 && file == nullptr; ++attempt)
    {
        const auto candidate = freeLogName (folder, time, attempt);

        if (candidate.exists())
            continue;

        file = LogFile::createNew (candidate, whyNot);

        if (file == nullptr && candidate.exists())
            continue; // taken meanwhile by another program's log

        break;
    }

    if (file == nullptr)
    {
        problem = "no log can be written in " + folder.getFullPathName() + ": " + whyNot;
        return;
    }

    // Only one upgrade holds the lock: no other trim runs, and no log but this one is new.
    if (holdingUpgradeLock)
        trimLogFolder (folder, keepCount, file->getFile());
}

void UpgradeLog::write (const juce::String& text)
{
    if (file == nullptr || text.isEmpty())
        return;

    if (! file->write (text))
    {
        problem = "writing " + file->getFile().getFullPathName() + " failed";
        file.reset();
    }
}

juce::File UpgradeLog::getFile() const
{
    return file != nullptr ? file->getFile() : juce::File();
}

juce::String UpgradeLog::takeProblem()
{
    return kept ? std::exchange (problem, {}) : juce::String();
}

juce::String UpgradeLog::nameOnly (const juce::File& file)
{
    return file.getFileName();
}

bool UpgradeLog::recordsSuccess (const juce::File& log)
{
    juce::StringArray lines;
    log.readLines (lines);

    for (int i = lines.size(); --i >= 0;)
    {
        // Outside text inside another note may read like a result; only a note that is one counts.
        const auto note = noteOf (lines[i]);

        if (note.startsWith (kResultPrefix))
            return note.trimEnd() == kUpgradedResult;
    }

    return false;
}

void trimLogFolder (const juce::File& folder, int keep, const juce::File& spare)
{
    auto logs = folder.findChildFiles (juce::File::findFiles, false, "*.log");

    if (logs.size() <= keep)
        return;

    struct Candidate
    {
        juce::File file;
        bool succeeded;
    };

    std::vector<Candidate> candidates;

    for (const auto& log : logs)
        if (log != spare)
            candidates.push_back ({ log, UpgradeLog::recordsSuccess (log) });

    // The first to go: successful upgrades' logs, oldest first; then failed ones, oldest first.
    std::sort (candidates.begin(), candidates.end(), [] (const Candidate& a, const Candidate& b)
               { return a.succeeded != b.succeeded ? a.succeeded : a.file.getFileName() < b.file.getFileName(); });

    auto excess = logs.size() - keep;

    for (const auto& candidate : candidates)
    {
        if (excess <= 0)
            break;

        if (removeUnlessOpen (candidate.file))
            --excess;
    }
}

} // namespace zentor
