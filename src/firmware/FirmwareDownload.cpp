#include "FirmwareDownload.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace zentor
{
namespace
{

/** Removes what is at the path itself: a link, not what it points at. */
bool removeEntry (const juce::File& file)
{
    return ::unlink (file.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT;
}

/** A file this stream creates itself. Whatever sits at the path is removed first; anything that
    appears there again before the file is created (a link, a file) makes the creation fail rather
    than be written through. The body arrives in pieces already, so nothing is buffered here. */
class NewFileOutputStream final : public juce::OutputStream
{
public:
    explicit NewFileOutputStream (const juce::File& file)
    {
        if (removeEntry (file))
            descriptor = ::open (file.getFullPathName().toRawUTF8(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }

    ~NewFileOutputStream() override
    {
        close();
    }

    bool openedOk() const noexcept { return descriptor >= 0; }

    /** Whether everything written has reached the file; a close() can be the first to know. */
    bool close()
    {
        if (descriptor >= 0)
        {
            if (::close (std::exchange (descriptor, -1)) != 0)
                writeFailed = true;
        }

        return ! writeFailed;
    }

    void flush() override {}

    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        const auto* bytes = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            const auto written = descriptor >= 0 ? ::write (descriptor, bytes, numBytes) : -1;

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                writeFailed = true;
                return false;
            }

            bytes += written;
            numBytes -= static_cast<size_t> (written);
            position += written;
        }

        return true;
    }

private:
    int descriptor = -1;
    juce::int64 position = 0;
    bool writeFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewFileOutputStream)
};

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
    return startThread();
}

void FirmwareDownload::run()
{
    // An error page, or no answer, leaves the target as it was.
    imageReceived = request.send() && request.hasSuccessStatus() && fetchIntoTarget();
    finished = true;
}

bool FirmwareDownload::fetchIntoTarget()
{
    NewFileOutputStream out (target);

    if (! out.openedOk())
        return false;

    const auto complete = request.readBody (out, kMaxImageBytes) == HttpsRequest::Body::complete;

    if (out.close() && complete)
        return true;

    // Part of an image must not be taken for one.
    removeEntry (target);
    return false;
}

} // namespace zentor
