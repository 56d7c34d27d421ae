#pragma once

#include "../platform/LogFile.h"
#include "../platform/LogFolder.h"

#include <memory>

namespace zentor
{

/** One upgrade's account, for the maker's support: a plain-text file of timed lines (the program
    and the system, the ports seen and chosen, each stage, the frames sent and replies received,
    each failure, where the unit ended up). Nothing personal goes in: files are named without their
    folders. A log that cannot be written never stops or fails an upgrade.

    A log in the log folder is kept in memory until keep(): a run that sent nothing to a unit (and
    did not fail on the server or the image) leaves no file, so that refusals and retries do not
    push out the logs support needs. */
class UpgradeLog final
{
public:
    /** How many logs a folder keeps. */
    static constexpr int kKeptLogs = 20;

    /** The line that ends an upgrade that succeeded; any other ending, or none, is a failure. */
    static constexpr const char* kUpgradedResult = "result: upgraded";

    /** A log for the folder, named by its time once kept (2026-12-16_15-30-12_345.log, names sorting
        in time order); none at all for an empty folder. */
    static std::unique_ptr<UpgradeLog> inFolder (const juce::File& folder, const juce::String& frontEnd, int keep = kKeptLogs);

    /** Exactly this file (a person's --log), opened now and written from the first line on; nullptr
        with the reason when it cannot be (LogFile::openNamed: nothing is deleted or replaced). */
    static std::unique_ptr<UpgradeLog> toFile (const juce::File& file, const juce::String& frontEnd, juce::String& whyNot);

    ~UpgradeLog();

    /** A line, with the time since the log began. */
    void note (const juce::String& line);

    /** From now on the log goes to its file, with what was noted before. `holdingUpgradeLock`:
        the folder may then be trimmed to its newest logs (no other upgrade is under way). */
    void keep (bool holdingUpgradeLock);

    bool isKept() const noexcept { return kept; }

    /** Where the log is; an empty file while it is not kept, or when it could not be written. */
    juce::File getFile() const;

    /** Why a kept log could not be written, once (empty afterwards, and while it could be). */
    juce::String takeProblem();

    /** A file's name without its folder, as a log may show it. */
    static juce::String nameOnly (const juce::File& file);

    /** Whether the log's own result line says it succeeded (the last one counts). */
    static bool recordsSuccess (const juce::File& log);

private:
    UpgradeLog (const juce::File& folder, const juce::String& frontEnd, int keep);

    void write (const juce::String& text);
    void openInFolder (bool holdingUpgradeLock);

    const juce::File folder;
    const int keepCount;
    std::unique_ptr<LogFile> file;
    juce::String pending;
    juce::String problem;
    bool kept = false;
    const double startedMs;
};

/** Removes the oldest logs beyond the newest `keep` of a folder: logs of successful upgrades before
    failed ones, never one that is open (its upgrade is under way) and never `spare`. Oldest by
    name, which holds the time. */
void trimLogFolder (const juce::File& folder, int keep, const juce::File& spare = {});

} // namespace zentor
