#pragma once

#include "device/UploadSession.h"
#include "upgrade/UpgradeEngine.h"

#include <vector>

namespace zentor::testing
{

/** `size` bytes from a random source seeded with `seed`: the same image for the same seed. */
std::vector<juce::uint8> makeImage (int size, int seed = 1);

/** Reads an image file as the Load File step does and hands it to the session. */
void loadImageFile (UploadSession& session, const juce::File& file);
void loadImageFile (UpgradeEngine& engine, const juce::File& file);

} // namespace zentor::testing
