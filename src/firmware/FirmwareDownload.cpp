#include "FirmwareDownload.h"
#include "NewFileOutputStream.h"

#include "../platform/ProcessSafety.h"

#include <utility>

namespace zentor
{
namespace
{

HttpsRequest::Limits requestLimits (const FirmwareDownload::Limits& limits) noexcept
{
    // The client's own time-out bounds connecting; the stall watch the transfer.
    return { limits.stallTimeoutMs, limits.totalTimeoutMs, limits.stallTimeoutMs };
}

} // namespace

FirmwareDownload::FirmwareDownload (juce::String address, juce::File targetFile)
    : FirmwareDownload (std::move (address), std::move (targetFile), Limits {})
{
}

FirmwareDownload::FirmwareDownload (juce::String address, juce::File targetFile, Limits limits)
    : juce::Thread ("Firmware download"),
      request (std::move (address), requestLimits (limits)),
      target (std::move (targetFile))
{
}

FirmwareDownload::~FirmwareDownload()
{
    request.cancel();
    stopThread (-1);
}

bool FirmwareDownload::start()
{
    // The web client spins on a wait that a signal cuts short: the signals go elsewhere.
    const ScopedStopSignalsBlocked blocked;
    return startThread();
}

void FirmwareDownload::run()
{
    // An error page, or no answer, leaves the target as it was.
    imageReceived = request.send() && request.hasSuccessStatus() && fetchIntoTarget();

    if (! imageReceived && failure.isEmpty())
        failure = request.describeProblem();

    finished = true;
}

std::optional<FirmwareFailure> FirmwareDownload::getFailure() const
{
    if (imageReceived)
        return std::nullopt;

    if (! finished)
        return FirmwareFailure::downloadFailed;

    switch (request.getProblem())
    {
        case HttpsRequest::Problem::stalled: return FirmwareFailure::downloadStalled;
        case HttpsRequest::Problem::outOfTime: return FirmwareFailure::downloadOutOfTime;
        case HttpsRequest::Problem::tooLarge: return FirmwareFailure::imageTooLarge;
        case HttpsRequest::Problem::redirectRefused: return FirmwareFailure::redirectRefused;
        case HttpsRequest::Problem::none: break;
        case HttpsRequest::Problem::cancelled:
        case HttpsRequest::Problem::noAnswer:
        case HttpsRequest::Problem::tooManyRedirects:
        case HttpsRequest::Problem::broken:
        case HttpsRequest::Problem::other: return FirmwareFailure::downloadFailed;
    }

    // The request went through: the answer's status, or the file, is what failed.
    const auto status = request.getStatusCode();
    return status == 404 || status == 410 ? FirmwareFailure::imageNotFound : FirmwareFailure::downloadFailed;
}

juce::String FirmwareDownload::describeFailure() const
{
    if (imageReceived)
        return {};

    return finished ? failure : juce::String ("the download could not be started");
}

bool FirmwareDownload::fetchIntoTarget()
{
    NewFileOutputStream out (target);

    if (! out.openedOk())
    {
        failure = "its file could not be made";
        return false;
    }

    const auto complete = request.readBody (out, kMaxImageBytes) == HttpsRequest::Body::complete;

    if (out.close() && complete)
        return true;

    // Part of an image must not be taken for one.
    removeEntry (target);
    return false;
}

} // namespace zentor
