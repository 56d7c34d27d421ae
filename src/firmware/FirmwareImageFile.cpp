/*
 * Loads a firmware image file into memory and puts into words why one will not do. readImageFile
 * records the outcome in an ImageFileReading: each early return names a problem, and the size
 * check comes last. describeImageProblem builds its text from that record, so the fields it prints
 * must be set together with the problem. matchesFirmwareFileName judges a name alone and opens
 * nothing.
 */
#include "FirmwareImageFile.h"

#include "../device/ImageSize.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zentor
{
namespace
{

struct FileNamePattern
{
    int productNumber;
    const char* pattern;
};

// An asterisk stands for any run of characters, a question mark for exactly one; 158 and 171
// differ only in v1 and v2.
constexpr FileNamePattern kFileNamePatterns[] {
    { 187, "*tarvex?k7*k*v*" },
    { 157, "*tarvex?k5?ostrel*" },
    { 158, "*tarvex?q9*ostrel?v1*" },
    { 171, "*tarvex?q9*ostrel?v2*" },
};

} // namespace

bool matchesFirmwareFileName (const juce::String& fileName, int productNumber)
{
    for (const auto& entry : kFileNamePatterns)
        if (entry.productNumber == productNumber)
            return fileName.matchesWildcard (entry.pattern, true);

    // A product without a pattern accepts every name, so true does not prove that the file belongs
    // to it.
    return true;
}

juce::MemoryBlock readFirmwareImage (const juce::File& file)
{
    // The problem is dropped here: a file of the wrong size still hands over its bytes, so the
    // caller has to check the size.
    return readImageFile (file).bytes;
}

ImageFileReading readImageFile (const juce::File& file)
{
    using Problem = ImageFileReading::Problem;
    ImageFileReading reading;

#if JUCE_WINDOWS
    if (! file.exists())
    {
        reading.problem = Problem::missing;
        return reading;
    }

    if (file.isDirectory())
    {
        reading.problem = Problem::notAFile;
        reading.kind = "a folder";
        return reading;
    }

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
    {
        reading.problem = Problem::unreadable;
        reading.systemError = stream.getStatus().getErrorMessage();
        return reading;
    }

    reading.size = stream.getTotalLength();
    stream.readIntoMemoryBlock (reading.bytes, kMaxImageSize + 1);
#else
    // Opened without waiting: a named pipe would otherwise block here until a writer came.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
    {
        reading.problem = errno == ENOENT ? Problem::missing : Problem::unreadable;
        reading.systemError = std::strerror (errno);
        return reading;
    }

    // Zeroed so that after a failed fstat none of the type tests below holds and the kind becomes
    // "not a regular file".
    struct stat status = {};

    // Asks the open descriptor, not the path, so the file checked is the file read. A folder can
    // be opened read-only without an error and is caught here.
    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        // clang-format off
        reading.problem = Problem::notAFile;
        reading.kind = S_ISDIR (status.st_mode)  ? "a folder"
                     : S_ISFIFO (status.st_mode) ? "a named pipe (FIFO)"
                     : S_ISSOCK (status.st_mode) ? "a socket"
                     : (S_ISCHR (status.st_mode) || S_ISBLK (status.st_mode)) ? "a device"
                                                 : "not a regular file";
        // clang-format on
        ::close (fd);
        return reading;
    }

    reading.size = status.st_size;
    // One byte above kMaxImageSize is enough to show that a file is too large, without loading all
    // of it.
    reading.bytes.setSize (static_cast<size_t> (juce::jlimit<juce::int64> (0, kMaxImageSize + 1, status.st_size)));

    size_t done = 0;

    while (done < reading.bytes.getSize())
    {
        const auto count = ::read (fd, static_cast<char*> (reading.bytes.getData()) + done, reading.bytes.getSize() - done);

        if (count < 0 && errno == EINTR)
            continue;

        if (count < 0)
        {
            reading.problem = Problem::unreadable;
            reading.systemError = std::strerror (errno);
            // Drops a partial read, which readFirmwareImage would otherwise pass on.
            reading.bytes.reset();
            ::close (fd);
            return reading;
        }

        if (count == 0)
            break;

        done += static_cast<size_t> (count);
    }

    // A file that shrank after fstat ends early; cutting the block to the bytes read keeps unread
    // space from counting as image.
    reading.bytes.setSize (done);
    ::close (fd);
#endif

    if (! isFlashableImageSize (static_cast<juce::int64> (reading.bytes.getSize())))
        reading.problem = Problem::wrongSize;

    return reading;
}

juce::String describeImageProblem (const ImageFileReading& reading)
{
    using Problem = ImageFileReading::Problem;

    // clang-format off
    switch (reading.problem)
    {
        case Problem::none:       return {};
        case Problem::missing:    return "there is no such file";
        case Problem::notAFile:   return reading.kind + ", not a file";
        case Problem::unreadable: return "it cannot be read (" + reading.systemError + ")";
        // Prints the size the file reported, because the block itself stops at kMaxImageSize + 1
        // bytes.
        case Problem::wrongSize:  return juce::String (reading.size) + " bytes; an image has " + juce::String (kMinImageSize)
                                         + " to " + juce::String (kMaxImageSize) + " bytes";
    }
    // clang-format on

    return {};
}

} // namespace zentor
