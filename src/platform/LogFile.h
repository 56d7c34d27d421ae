#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zentor
{

/** A file a log is written to, line by line, straight to the system (a crash loses nothing written
    before it). While it is open, no other program's trim removes it (removeUnlessOpen). */
class LogFile final
{
public:
    ~LogFile();

    /** A new file, which must not exist yet; nullptr with the reason in `whyNot`. */
    static std::unique_ptr<LogFile> createNew (const juce::File& file, juce::String& whyNot);

    /** The file a person named: an existing regular file is truncated (through a link, as a shell's
        redirection does), a character device (/dev/null, a terminal) is written as it is, and a
        missing file is created. A folder, a named pipe, a socket or what cannot be opened is
        refused, with the reason in `whyNot`, and left as it was: nothing is ever deleted or
        replaced. Nothing here waits: a pipe without a reader is refused, not waited for. */
    static std::unique_ptr<LogFile> openNamed (const juce::File& file, juce::String& whyNot);

    /** Writes the text; false once a write has failed (nothing more is tried after that). */
    bool write (const juce::String& text);

    const juce::File& getFile() const noexcept { return file; }

    /** Whether it is a regular file (a log folder's), not a device. */
    bool isRegularFile() const noexcept { return regular; }

private:
    LogFile (juce::File file, int descriptor, bool regular);

    const juce::File file;
#if JUCE_WINDOWS
    std::unique_ptr<juce::FileOutputStream> stream;
#endif
    int descriptor = -1;
    bool regular = true;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (LogFile)
};

/** Removes a log unless a program has it open as a LogFile now (its upgrade is under way); true
    when it is gone. */
bool removeUnlessOpen (const juce::File& file);

} // namespace zentor
