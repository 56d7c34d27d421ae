#pragma once

#include "../platform/LogFolder.h"

#include <memory>

namespace zentor
{

/** One upgrade's account, for the maker's support: a plain-text file of timed lines (the program
    and the system, the ports seen and chosen, each stage, the frames sent and replies received,
    each failure, where the unit ended up). Nothing personal goes in: files are named without their
    folders. A log that cannot be written is given up quietly: it never stops or fails an upgrade. */
class UpgradeLog final
{
public:
    /** A new file in `folder` named by the time (2026-12-16_15-30-12.log, with a number added when
        that name is taken); the folder keeps only its newest `keep` logs. */
    static std::unique_ptr<UpgradeLog> inFolder (const juce::File& folder, const juce::String& frontEnd, int keep = 20);

    /** Exactly this file, replaced. */
    static std::unique_ptr<UpgradeLog> toFile (const juce::File& file, const juce::String& frontEnd);

    /** A line, with the time since the log began; written to disk at once. */
    void note (const juce::String& line);

    /** Where the log is; an empty file when it could not be opened. */
    juce::File getFile() const;

    /** A file's name without its folder, as a log may show it. */
    static juce::String nameOnly (const juce::File& file);

private:
    UpgradeLog (const juce::File& file, const juce::String& frontEnd);

    std::unique_ptr<juce::FileOutputStream> stream;
    const double startedMs;
};

} // namespace zentor
