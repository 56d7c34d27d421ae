#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

#include <cstdio>

namespace zentor
{

/** A C stream (stdout, stderr) as a JUCE output stream. Text is written as UTF-8, except to a
    Windows console, which is given it as UTF-16: a console shows bytes in its own code page. */
class StdioOutputStream final : public juce::OutputStream
{
public:
    explicit StdioOutputStream (std::FILE* fileToUse);

    void flush() override;
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return written; }
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeToConsole (const void* data, size_t numBytes);

    std::FILE* const file;
    void* const console;          // the Windows console behind the stream, or nullptr
    juce::MemoryBlock unfinished; // the start of a UTF-8 sequence whose end the next write brings
    juce::int64 written = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StdioOutputStream)
};

/** Standard input as a JUCE input stream, read as it comes (for the confirmation's answer). */
class StdinInputStream final : public juce::InputStream
{
public:
    /** A read gives way (reads nothing more) once `stopRequested` is set, even when the stop came
        just before the read began. */
    explicit StdinInputStream (const std::atomic<bool>& stopRequested);

    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

private:
    const std::atomic<bool>& stop;
    juce::int64 position = 0;
    bool ended = false;
};

/** Whether the C stream is a terminal (not a file or a pipe). */
bool isTerminal (std::FILE* file);

} // namespace zentor
