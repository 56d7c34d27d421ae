#include "FirmwareImageFile.h"

#include "../device/ImageSize.h"

namespace zentor
{
namespace
{

struct FileNamePattern
{
    int productNumber;
    const char* pattern;
};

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

    return true;
}

juce::MemoryBlock readFirmwareImage (const juce::File& file)
{
    juce::MemoryBlock block;
    juce::FileInputStream stream (file);

    if (stream.openedOk())
        stream.readIntoMemoryBlock (block, kMaxImageSize + 1);

    return block;
}

} // namespace zentor
