#pragma once

#include "FirmwareCatalogue.h"
#include "FirmwareTexts.h"

namespace zentor
{

/** How long each slice of a wait for a request or a download runs the message loop: short enough
    that a quit or a stop is seen at once, long enough not to spin. */
inline constexpr int kRequestWaitSliceMs = 32;

/** How the fetch of a catalogue entry's image ended. */
enum class ImageFetchEnd
{
    received,  // the image is in the target file
    failed,    // the download failed: the problem says why
    outOfTime, // the overall deadline passed first
    abandoned  // a wait slice gave up (a quit or a stop): nothing is in the file
};

/** Why a fetch failed: its kind, and the words for a log ("the server answered 404"...). */
struct ImageFetchProblem
{
    FirmwareFailure failure = FirmwareFailure::downloadFailed;
    juce::String detail;
};

/** Downloads the image at `address` into `target` (made anew) on a thread of its own, waited for
    in `waitSlice`s, which keep the message loop running. A slice that gives up abandons the
    download; `totalMs` bounds the whole wait (0: no bound, as for a person who can quit). On a
    failure (failed, outOfTime), `problem` says what it was. */
ImageFetchEnd fetchImage (const juce::String& address, const juce::File& target, const WaitSlice& waitSlice, int totalMs,
                          ImageFetchProblem& problem);

} // namespace zentor
