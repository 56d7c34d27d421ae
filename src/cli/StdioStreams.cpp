#include "StdioStreams.h"

#if JUCE_WINDOWS
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zentor
{

void StdioOutputStream::flush()
{
    std::fflush (file);
}

bool StdioOutputStream::write (const void* data, size_t numBytes)
{
    const auto count = std::fwrite (data, 1, numBytes, file);
    written += static_cast<juce::int64> (count);
    return count == numBytes;
}

bool StdinInputStream::isExhausted()
{
    return std::feof (stdin) != 0 || std::ferror (stdin) != 0;
}

int StdinInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;

    // One byte at a time: a line typed at the terminal ends the read, nothing waits for more.
    const auto count = std::fread (destBuffer, 1, 1, stdin);
    position += static_cast<juce::int64> (count);
    return static_cast<int> (count);
}

bool isTerminal (std::FILE* file)
{
#if JUCE_WINDOWS
    // A console answers for its mode; NUL, which _isatty calls a terminal, does not.
    DWORD mode = 0;
    return GetConsoleMode (reinterpret_cast<HANDLE> (_get_osfhandle (_fileno (file))), &mode) != 0;
#else
    return isatty (fileno (file)) != 0;
#endif
}

} // namespace zentor
