/*
 * Supplies firmware images to tests, generated from a seed or read from disk.
 */
#include "TestImages.h"

#include "firmware/FirmwareImageFile.h"

namespace zentor::testing
{

std::vector<juce::uint8> makeImage (int size, int seed)
{
    // A negative size gives an empty image; cast to size_t unclamped, it would become a huge
    // allocation.
    std::vector<juce::uint8> bytes ((size_t) juce::jmax (0, size));
    juce::Random random (seed);

    for (auto& b : bytes)
        b = (juce::uint8) random.nextInt (256);

    return bytes;
}

void loadImageFile (UploadSession& session, const juce::File& file)
{
    session.setImage (readFirmwareImage (file), file);
}

void loadImageFile (UpgradeEngine& engine, const juce::File& file)
{
    engine.setImage (readFirmwareImage (file), file);
}

} // namespace zentor::testing
