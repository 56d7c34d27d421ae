#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** Everything that can go wrong in getting a firmware image; each has one text, the one both front
    ends show (firmwareFailureText). */
enum class FirmwareFailure
{
    // The catalogue's, in the order a fetch meets them.
    unknownProduct,
    serverUnavailable,
    connectionError,
    unreadableResponse,
    noMatchingFirmware,

    // The image's.
    fileNotMatching,
    downloadFailed, // any other failure of a download: the words both front ends show for all of them

    // The download's, told apart in logs and details.
    imageNotFound,
    downloadStalled,
    downloadOutOfTime,
    imageTooLarge,
    redirectRefused
};

const char* firmwareFailureText (FirmwareFailure failure) noexcept;

} // namespace zentor
