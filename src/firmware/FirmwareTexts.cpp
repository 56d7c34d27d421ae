#include "FirmwareTexts.h"

namespace zentor
{

const char* firmwareFailureText (FirmwareFailure failure) noexcept
{
    // clang-format off
    switch (failure)
    {
        case FirmwareFailure::unknownProduct:     return "Cannot fetch firmware details for Unknown product";
        case FirmwareFailure::serverUnavailable:  return "The firmware server is currently unavailable.";
        case FirmwareFailure::connectionError:    return "Error connecting to server";
        case FirmwareFailure::unreadableResponse: return "Could not read server response";
        case FirmwareFailure::noMatchingFirmware: return "No firmware matches in the server, please try again manually!";
        case FirmwareFailure::fileNotMatching:    return "Not the matching firmware !";
        case FirmwareFailure::downloadFailed:     return "Could not download firmware file";
    }
    // clang-format on

    return "";
}

} // namespace zentor
