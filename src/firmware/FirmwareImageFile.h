#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** Whether a firmware file's name (without folder and extension, lower-cased, trimmed) fits the
    product's file-name pattern; a product without a pattern accepts every name. */
bool matchesFirmwareFileName (const juce::String& fileName, int productNumber);

/** The bytes of an image file. A file larger than the largest image is not read whole: only one
    byte more than that, enough for it to be refused. A file that cannot be read gives no bytes. */
juce::MemoryBlock readFirmwareImage (const juce::File& file);

/** What reading an image file found. */
struct ImageFileReading
{
    enum class Problem
    {
        none,
        missing,   // no such file
        notAFile,  // a folder, a named pipe, a device...: never opened for reading, never waited on
        wrongSize, // outside the sizes a boot-loader takes
        unreadable // the system refused it: `systemError` says why
    };

    Problem problem = Problem::none;
    juce::MemoryBlock bytes;  // at most one byte more than the largest image
    juce::int64 size = 0;     // the file's size as the system gives it
    juce::String kind;        // for notAFile: "a folder", "a named pipe (FIFO)", "a device", "a socket"
    juce::String systemError; // for unreadable
};

/** Reads an image file without ever blocking on it (a named pipe or a device is refused, not
    opened for reading), and says why when it cannot be flashed. */
ImageFileReading readImageFile (const juce::File& file);

/** Why a reading cannot be flashed, for a person: "70000 bytes; an image has 512 to 63487", "a
    folder, not a file"...; empty when it can. */
juce::String describeImageProblem (const ImageFileReading& reading);

} // namespace zentor
