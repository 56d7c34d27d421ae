/*
 * Downloads one address into a file on a thread of its own: the request is sent, its body is
 * copied to the target, and the outcome is left in two flags.
 */
#include "FirmwareDownload.h"

namespace zentor
{

FirmwareDownload::FirmwareDownload (juce::String address, juce::File targetFile)
    : juce::Thread ("Firmware download"),
      request (std::move (address), { kStallTimeoutMs, kTotalTimeoutMs }),
      target (std::move (targetFile))
{
}

FirmwareDownload::~FirmwareDownload()
{
    // Cancelled first, because the wait below has no time limit and would otherwise last as long
    // as the transfer.
    request.cancel();
    stopThread (-1);
}

bool FirmwareDownload::start()
{
    return startThread();
}

void FirmwareDownload::run()
{
    auto received = false;

    if (request.send() && request.hasSuccessStatus())
    {
        juce::FileOutputStream out (target);
        received = fetchInto (out);
    }

    // The outcome goes first, so that `finished` is never set ahead of it; `out` is closed by then
    // too.
    imageReceived = received;
    finished = true;
}

bool FirmwareDownload::fetchInto (juce::FileOutputStream& out)
{
    // A FileOutputStream appends to an existing file: start it empty.
    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
        return false;

    if (request.readBody (out, kMaxImageBytes) != HttpsRequest::Body::complete)
        return false;

    // Buffered bytes may fail to reach the disk only here, so the status is read after the flush.
    out.flush();
    return out.getStatus().wasOk();
}

} // namespace zentor
