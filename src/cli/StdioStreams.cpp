#include "StdioStreams.h"

#if JUCE_WINDOWS
#include <io.h>
#include <windows.h>

#include <cwchar>
#else
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#endif

namespace zentor
{
namespace
{

#if JUCE_WINDOWS
/** The console a C stream writes to or reads from, or nullptr for a file, a pipe or NUL (a console
    answers for its mode; NUL, which _isatty calls a terminal, does not). */
HANDLE consoleOf (std::FILE* file)
{
    const auto handle = reinterpret_cast<HANDLE> (_get_osfhandle (_fileno (file)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode (handle, &mode) != 0 ? handle : nullptr;
}

/** How many bytes the UTF-8 sequence that starts with this byte has. */
size_t utf8SequenceLength (juce::uint8 leadByte)
{
    if ((leadByte & 0xe0) == 0xc0)
        return 2;

    if ((leadByte & 0xf0) == 0xe0)
        return 3;

    return (leadByte & 0xf8) == 0xf0 ? 4 : 1;
}

/** How many of the bytes form whole UTF-8 sequences: all of them, unless the last sequence is cut. */
size_t wholeUtf8Length (const juce::uint8* bytes, size_t size)
{
    for (size_t back = 1; back <= juce::jmin (size, static_cast<size_t> (4)); ++back)
    {
        const auto byte = bytes[size - back];

        if ((byte & 0xc0) != 0x80)
            return utf8SequenceLength (byte) > back ? size - back : size;
    }

    return size;
}
#endif

} // namespace

StdioOutputStream::StdioOutputStream (std::FILE* fileToUse)
    : file (fileToUse),
#if JUCE_WINDOWS
      console (consoleOf (fileToUse))
#else
      console (nullptr)
#endif
{
}

void StdioOutputStream::flush()
{
    std::fflush (file);
}

bool StdioOutputStream::write (const void* data, size_t numBytes)
{
    if (console != nullptr)
        return writeToConsole (data, numBytes);

    const auto count = std::fwrite (data, 1, numBytes, file);
    written += static_cast<juce::int64> (count);
    return count == numBytes;
}

bool StdioOutputStream::writeToConsole (const void* data, size_t numBytes)
{
#if JUCE_WINDOWS
    // Whatever went through the C stream before comes out first.
    std::fflush (file);
    unfinished.append (data, numBytes);
    written += static_cast<juce::int64> (numBytes);

    const auto whole = wholeUtf8Length (static_cast<const juce::uint8*> (unfinished.getData()), unfinished.getSize());
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (unfinished.getData()), static_cast<int> (whole));
    unfinished.removeSection (0, whole);

    const auto* wide = text.toWideCharPointer();
    auto remaining = static_cast<DWORD> (std::wcslen (wide));

    while (remaining > 0)
    {
        DWORD done = 0;

        if (WriteConsoleW (static_cast<HANDLE> (console), wide, remaining, &done, nullptr) == 0 || done == 0)
            return false;

        wide += done;
        remaining -= done;
    }

    return true;
#else
    juce::ignoreUnused (data, numBytes);
    return false;
#endif
}

StdinInputStream::StdinInputStream (const std::atomic<bool>& stopRequested)
    : stop (stopRequested)
{
}

bool StdinInputStream::isExhausted()
{
#if JUCE_WINDOWS
    return std::feof (stdin) != 0 || std::ferror (stdin) != 0;
#else
    return ended;
#endif
}

int StdinInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || stop)
        return 0;

#if JUCE_WINDOWS
    // One byte at a time: a line typed at the terminal ends the read, nothing waits for more.
    const auto count = std::fread (destBuffer, 1, 1, stdin);
    position += static_cast<juce::int64> (count);
    return static_cast<int> (count);
#else
    // Straight from the descriptor, one byte at a time (no buffer holds bytes back from the wait),
    // and in waits short enough that a stop that came just before the read ends it too.
    while (! stop && ! ended)
    {
        pollfd readable { STDIN_FILENO, POLLIN, 0 };

        if (::poll (&readable, 1, 100) <= 0)
            continue;

        const auto count = ::read (STDIN_FILENO, destBuffer, 1);

        if (count < 0 && errno == EINTR)
            continue;

        if (count <= 0)
        {
            ended = true;
            return 0;
        }

        ++position;
        return 1;
    }

    return 0;
#endif
}

bool isTerminal (std::FILE* file)
{
#if JUCE_WINDOWS
    return consoleOf (file) != nullptr;
#else
    return isatty (fileno (file)) != 0;
#endif
}

} // namespace zentor
