/*
 * Writes log text through an open file that each LogFile owns until it is destroyed, and deletes
 * logs that no LogFile holds. Both factories return null with a reason on failure; otherwise the
 * object they hand over is ready for write(). Outside Windows, the shared flock taken in the
 * constructor is what removeUnlessOpen tests by asking for an exclusive one. The first failed
 * write sets a flag that makes every later write return false at once.
 */
#include "LogFile.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zentor
{

#if JUCE_WINDOWS

LogFile::LogFile (juce::File fileToUse, int, bool isRegular)
    : file (std::move (fileToUse)),
      regular (isRegular)
{
}

LogFile::~LogFile() = default;

std::unique_ptr<LogFile> LogFile::createNew (const juce::File& file, juce::String& whyNot)
{
    if (file.exists())
    {
        whyNot = "it exists already";
        return nullptr;
    }

    return openNamed (file, whyNot);
}

std::unique_ptr<LogFile> LogFile::openNamed (const juce::File& file, juce::String& whyNot)
{
    if (file.isDirectory())
    {
        whyNot = "it is a folder";
        return nullptr;
    }

    if (! file.getParentDirectory().isDirectory())
    {
        whyNot = "its folder does not exist";
        return nullptr;
    }

    // Opened without sharing deletion: another program's trim cannot remove it meanwhile.
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (stream->failedToOpen())
    {
        whyNot = stream->getStatus().getErrorMessage();
        return nullptr;
    }

    // The JUCE stream opens an existing file at its end and truncate() cuts at the current
    // position, so without the rewind the old text would stay.
    stream->setPosition (0);
    stream->truncate();

    std::unique_ptr<LogFile> log (new LogFile (file, -1, true));
    log->stream = std::move (stream);
    return log;
}

bool LogFile::write (const juce::String& text)
{
    if (failed || stream == nullptr)
        return false;

    *stream << text;
    // The stream buffers, so flushing hands the text to the system and lets the status reflect
    // this write.
    stream->flush();
    failed = stream->getStatus().failed();
    return ! failed;
}

bool removeUnlessOpen (const juce::File& file)
{
    return file.deleteFile();
}

#else

namespace
{

juce::String systemError (int error)
{
    return juce::String (std::strerror (error));
}

/** What a file that is not to be written is, in words; empty for a regular file or a character device. */
juce::String refusedKind (mode_t mode)
{
    if (S_ISDIR (mode))
        return "it is a folder";

    if (S_ISFIFO (mode))
        return "it is a named pipe";

    if (S_ISSOCK (mode))
        return "it is a socket";

    if (S_ISBLK (mode))
        return "it is a block device";

    if (! S_ISREG (mode) && ! S_ISCHR (mode))
        return "it is not a file";

    return {};
}

} // namespace

// LOCK_NB keeps construction from waiting on a trim that holds the lock. Devices are not locked.
LogFile::LogFile (juce::File fileToUse, int descriptorToUse, bool isRegular)
    : file (std::move (fileToUse)),
      descriptor (descriptorToUse),
      regular (isRegular)
{
    // Shared: held by every writer, and looked for by a trim (removeUnlessOpen).
    if (regular)
        ::flock (descriptor, LOCK_SH | LOCK_NB);
}

// Closing the descriptor also releases the lock, so a trim may then remove the file.
LogFile::~LogFile()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

std::unique_ptr<LogFile> LogFile::createNew (const juce::File& file, juce::String& whyNot)
{
    // O_EXCL makes the existence test and the creation one step: of two programs choosing the same
    // name, only one gets the file.
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644);

    if (descriptor < 0)
    {
        whyNot = systemError (errno);
        return nullptr;
    }

    return std::unique_ptr<LogFile> (new LogFile (file, descriptor, true));
}

std::unique_ptr<LogFile> LogFile::openNamed (const juce::File& file, juce::String& whyNot)
{
    const auto path = file.getFullPathName().toRawUTF8();

    // What is there already is looked at before it is opened: opening a pipe could wait for ever.
    struct stat before
    {};

    // stat follows links, so a link is judged by its target. When it fails, as for a missing file,
    // the open below creates the file or gives the reason.
    if (::stat (path, &before) == 0)
    {
        if (const auto kind = refusedKind (before.st_mode); kind.isNotEmpty())
        {
            whyNot = kind;
            return nullptr;
        }
    }

    // Without waiting, whatever the path has become since; then what was opened is looked at.
    auto descriptor = ::open (path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);

    if (descriptor < 0)
    {
        // A write-only, non-blocking open of a pipe without a reader fails with ENXIO.
        whyNot = errno == ENXIO ? juce::String ("it is a named pipe") : systemError (errno);
        return nullptr;
    }

    struct stat opened
    {};

    if (::fstat (descriptor, &opened) != 0 || refusedKind (opened.st_mode).isNotEmpty())
    {
        whyNot = refusedKind (opened.st_mode);
        ::close (descriptor);
        return nullptr;
    }

    const auto regular = S_ISREG (opened.st_mode);

    // Emptying waits until the kind is known; O_TRUNC at the open would act before that check.
    if (regular && ::ftruncate (descriptor, 0) != 0)
    {
        whyNot = systemError (errno);
        ::close (descriptor);
        return nullptr;
    }

    ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
    // With O_NONBLOCK cleared, a busy terminal makes write() wait instead of failing with EAGAIN,
    // which would end the log for good.
    return std::unique_ptr<LogFile> (new LogFile (file, descriptor, regular));
}

bool LogFile::write (const juce::String& text)
{
    if (failed)
        return false;

    const auto* data = text.toRawUTF8();
    auto remaining = text.getNumBytesAsUTF8();

    // The system may take only part: if 60 of 100 bytes go out, the next pass starts at byte 60
    // with 40 remaining. Empty text succeeds without a call.
    while (remaining > 0)
    {
        const auto written = ::write (descriptor, data, remaining);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            failed = true;
            return false;
        }

        data += written;
        remaining -= static_cast<size_t> (written);
    }

    return true;
}

bool removeUnlessOpen (const juce::File& file)
{
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    // A file that is already missing counts as removed.
    if (descriptor < 0)
        return ! file.exists();

    // A writer holds a shared lock for as long as it writes.
    const auto free = ::flock (descriptor, LOCK_EX | LOCK_NB) == 0;
    // The unlink happens while the exclusive lock is still held, hence before the close.
    const auto removed = free && ::unlink (file.getFullPathName().toRawUTF8()) == 0;
    ::close (descriptor);
    return removed;
}

#endif

} // namespace zentor
