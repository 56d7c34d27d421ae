#pragma once

#include "FirmwareTexts.h"
#include "HttpsRequest.h"

#include <optional>

namespace zentor
{

/** One firmware image fetched over HTTPS into a file, on a thread of its own, so that the message
    loop keeps running while the image arrives. The download has failed unless the answer had a
    2xx status and its body arrived whole: an error page is not an image.

    The file is made anew: whatever was at its path (a file, or a link to one) is removed, not
    written through, and a download that cannot create the file itself has failed. A failed
    download leaves no part of an image behind. */
class FirmwareDownload final : private juce::Thread
{
public:
    /** No real image comes near this; a server that sends more is not filling the disk. */
    static constexpr juce::int64 kMaxImageBytes = 4 * 1024 * 1024;

    /** No byte for this long, and the download is given up. */
    static constexpr int kStallTimeoutMs = 10000;

    struct Limits
    {
        int stallTimeoutMs = kStallTimeoutMs;

        /** The whole download; 0: none. A slow link that keeps moving is not a fault, and the
            size limit and the stall limit already bound a download that does. */
        int totalTimeoutMs = 0;
    };

    FirmwareDownload (juce::String address, juce::File target);
    FirmwareDownload (juce::String address, juce::File target, Limits limits);

    /** Cancels a transfer still under way and waits for the thread to end. */
    ~FirmwareDownload() override;

    /** False when the thread could not be started: the download has then failed. */
    bool start();

    bool isFinished() const noexcept { return finished; }

    /** Whether the image is in the target file; meaningful once isFinished(). */
    bool succeeded() const noexcept { return imageReceived; }

    /** What kind of failure it was (nothing once the image is in); meaningful once isFinished(). */
    std::optional<FirmwareFailure> getFailure() const;

    /** Why it failed, in words for a log and a person who asked for details; meaningful once isFinished(). */
    juce::String describeFailure() const;

private:
    void run() override;
    bool fetchIntoTarget();

    HttpsRequest request;
    const juce::File target;
    std::atomic<bool> imageReceived { false };
    juce::String failure;
    std::atomic<bool> finished { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareDownload)
};

} // namespace zentor
