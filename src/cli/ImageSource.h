#pragma once

#include "CliEnvironment.h"
#include "Console.h"
#include "ExitCodes.h"

#include "../firmware/ImageFetch.h"

#include <optional>

namespace zentor
{

/** Which image to flash: a local file, a catalogue version, or the catalogue's newest. */
struct ImageRequest
{
    juce::File file;
    juce::String version;
    bool latest = false;
};

/** Whether the image is a file of the person's, read here, rather than one from the server. */
inline bool isLocalImage (const ImageRequest& request) noexcept
{
    return ! request.latest && request.version.isEmpty();
}

struct FirmwareImage
{
    juce::MemoryBlock bytes;
    juce::File file;      // a local image
    juce::String address; // a catalogue image: where it was downloaded from
    juce::String name;    // a catalogue image's name and version
    juce::String version;

    /** Why it could not be had, beyond the failure's own text (a failed download's kind and
        reason), for the log and --verbose. */
    std::optional<ImageFetchProblem> problem;
};

/** Reads and checks the image before anything is sent to a controller: a local file must pass
    the size and the file-name rule, a downloaded one the size rule, as in the wizard. */
Outcome loadImage (const ImageRequest& request, CliEnvironment& env, Console& console, FirmwareImage& image);

} // namespace zentor
