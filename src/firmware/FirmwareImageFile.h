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

} // namespace zentor
