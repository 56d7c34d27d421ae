/*
 * Turns a failure kind into its fixed English sentence through a single switch, with no state and
 * no allocation.
 */
#include "FirmwareTexts.h"

namespace zentor
{

// The pointer refers to a string literal, so it stays valid for the whole run and must not be
// freed. The switch names every enumerator and has no default, which lets a compiler that warns
// about unhandled enumerators point out a kind added without its text. A value outside the list
// gives the empty string, never null.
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
        case FirmwareFailure::imageNotFound:      return "The firmware file is not on the server";
        case FirmwareFailure::downloadStalled:    return "The download of the firmware file stalled";
        case FirmwareFailure::downloadOutOfTime:  return "The download of the firmware file took too long";
        case FirmwareFailure::imageTooLarge:      return "The firmware file on the server is too large";
        case FirmwareFailure::redirectRefused:    return "The server sent the download to an address that is not secure";
    }
    // clang-format on

    return "";
}

} // namespace zentor
