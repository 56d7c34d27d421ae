/*
 * Creates a fresh file and writes to it unbuffered, through Win32 handles or POSIX descriptors.
 * The constructor clears the path and opens the file; write() then loops over the platform's
 * writeSome() until all bytes are taken. Failures are remembered in `writeFailed`, which close()
 * reports.
 */
#include "NewFileOutputStream.h"

#include <utility>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zentor
{

#if JUCE_WINDOWS

bool removeEntry (const juce::File& file)
{
    // DeleteFileW removes a symbolic link itself, never its target.
    if (DeleteFileW (file.getFullPathName().toWideCharPointer()))
        return true;

    // Nothing at the path, or no folder leading to it, counts as removed.
    const auto error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

NewFileOutputStream::NewFileOutputStream (const juce::File& file)
{
    if (! removeEntry (file))
        return;

    // CREATE_NEW fails on anything at the path, a link included, instead of opening it.
    const auto created = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    // A failed creation gives INVALID_HANDLE_VALUE, which is not null; leaving `handle` null lets
    // the other methods test for null alone.
    if (created != INVALID_HANDLE_VALUE)
        handle = created;
}

bool NewFileOutputStream::openedOk() const noexcept
{
    return handle != nullptr;
}

bool NewFileOutputStream::close()
{
    // The handle is cleared as it is closed, so a second close(), such as the destructor's, closes
    // nothing twice and repeats the earlier result.
    if (handle != nullptr && ! CloseHandle (std::exchange (handle, nullptr)))
        writeFailed = true;

    return ! writeFailed;
}

juce::int64 NewFileOutputStream::writeSome (const char* bytes, size_t numBytes)
{
    DWORD written = 0;
    // WriteFile takes a 32-bit count, so one call is capped at 1 GiB and write() loops for the
    // rest.
    const auto chunk = static_cast<DWORD> (juce::jmin (numBytes, static_cast<size_t> (1u << 30)));

    if (handle == nullptr || ! WriteFile (handle, bytes, chunk, &written, nullptr))
        return -1;

    return static_cast<juce::int64> (written);
}

#else

bool removeEntry (const juce::File& file)
{
    return ::unlink (file.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT;
}

NewFileOutputStream::NewFileOutputStream (const juce::File& file)
{
    if (removeEntry (file))
        descriptor = ::open (file.getFullPathName().toRawUTF8(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool NewFileOutputStream::openedOk() const noexcept
{
    return descriptor >= 0;
}

bool NewFileOutputStream::close()
{
    if (descriptor >= 0 && ::close (std::exchange (descriptor, -1)) != 0)
        writeFailed = true;

    return ! writeFailed;
}

juce::int64 NewFileOutputStream::writeSome (const char* bytes, size_t numBytes)
{
    for (;;)
    {
        const auto written = descriptor >= 0 ? ::write (descriptor, bytes, numBytes) : -1;

        // A signal can interrupt the call before any byte is written; that is no failure, so the
        // write is tried again.
        if (written >= 0 || errno != EINTR)
            return static_cast<juce::int64> (written);
    }
}

#endif

NewFileOutputStream::~NewFileOutputStream()
{
    close();
}

bool NewFileOutputStream::write (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);

    // The system may take fewer bytes than offered: if 1000 of 4096 are taken, the next round
    // offers the remaining 3096.
    while (numBytes > 0)
    {
        const auto written = writeSome (bytes, numBytes);

        if (written < 0)
        {
            // The flag is never reset, so close() still returns false even if later writes
            // succeed.
            writeFailed = true;
            return false;
        }

        bytes += written;
        numBytes -= static_cast<size_t> (written);
        position += written;
    }

    return true;
}

} // namespace zentor
