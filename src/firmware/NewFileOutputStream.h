#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** Removes what is at the path itself: a link, not what it points at. True if nothing is left
    there (or nothing was). */
bool removeEntry (const juce::File& file);

/** A file this stream creates itself. Whatever sits at the path is removed first; anything that
    appears there again before the file is created (a link, a file) makes the creation fail rather
    than be written through. The body arrives in pieces already, so nothing is buffered here. */
class NewFileOutputStream final : public juce::OutputStream
{
public:
    explicit NewFileOutputStream (const juce::File& file);
    ~NewFileOutputStream() override;

    bool openedOk() const noexcept;

    /** Whether everything written has reached the file; a close() can be the first to know. */
    bool close();

    void flush() override {}
    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    /** Writes some of the bytes; how many, or -1 on an error. */
    juce::int64 writeSome (const char* bytes, size_t numBytes);

#if JUCE_WINDOWS
    void* handle = nullptr;
#else
    int descriptor = -1;
#endif
    juce::int64 position = 0;
    bool writeFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewFileOutputStream)
};

} // namespace zentor
