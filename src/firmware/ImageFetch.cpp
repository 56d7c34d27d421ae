/*
 * Runs one download to its end by calling `waitSlice` repeatedly until it finishes, a slice gives
 * up or the deadline passes. The download is a local object, so every return also destroys it.
 */
#include "ImageFetch.h"
#include "FirmwareDownload.h"

namespace zentor
{

ImageFetchEnd fetchImage (const juce::String& address, const juce::File& target, const WaitSlice& waitSlice, int totalMs,
                          ImageFetchProblem& problem)
{
    FirmwareDownload download (address, target);
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + totalMs;
    const auto finished = [&download]
    { return download.isFinished(); };

    if (download.start())
    {
        while (! download.isFinished())
        {
            if (! waitSlice (finished))
                return ImageFetchEnd::abandoned;

            // Completion is checked once more so that a download that finished during the last
            // slice is judged by its own result, not as late.
            if (totalMs > 0 && juce::Time::getMillisecondCounterHiRes() >= deadline && ! download.isFinished())
            {
                problem = { FirmwareFailure::downloadOutOfTime, "out of time: " + juce::String (totalMs / 1000) + " s in all" };
                return ImageFetchEnd::outOfTime;
            }
        }
    }

    // A start that was refused also arrives here, and its reason is read like any other failure.
    if (download.succeeded())
        return ImageFetchEnd::received;

    problem = { download.getFailure().value_or (FirmwareFailure::downloadFailed), download.describeFailure() };
    return ImageFetchEnd::failed;
}

} // namespace zentor
