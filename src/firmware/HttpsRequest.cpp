#include "HttpsRequest.h"

#include "HttpsAddress.h"

#include <array>

namespace zentor
{
namespace
{

// Reads small enough that the time limit is looked at often when a server sends slowly (below
// 100 bytes a second the client gives up by itself), large enough that the client's buffer is not
// shifted over and over for a big body.
constexpr int kReadChunkBytes = 4096;

// Below this rate the client ends a transfer by itself (over the connection time-out).
constexpr int kClientSlowestBytesPerSecond = 100;

bool isFollowedRedirect (int status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/** A read returns only once it has all the bytes it asked for, so progress is seen a read at a
    time. Under a watched stall limit, reads are small enough that a transfer the client keeps
    alive fills one in half the limit; else they are kReadChunkBytes. */
int readChunkBytes (int stallTimeoutMs) noexcept
{
    if (stallTimeoutMs <= 0)
        return kReadChunkBytes;

    const auto bytesInHalfTheLimit = static_cast<juce::int64> (stallTimeoutMs) * kClientSlowestBytesPerSecond / 2000;
    return static_cast<int> (juce::jlimit<juce::int64> (1, kReadChunkBytes, bytesInHalfTheLimit));
}

juce::uint32 now() noexcept
{
    return juce::Time::getMillisecondCounter();
}

} // namespace

/** Ends the transfer of a request that has brought nothing for the stall limit. It watches only
    while send() or readBody() runs: a caller that takes its time between the two is not a stall. */
class HttpsRequest::StallWatch final : private juce::Thread
{
public:
    StallWatch (HttpsRequest& ownerToUse, int limitMsToUse)
        : juce::Thread ("HTTPS stall watch"),
          owner (ownerToUse),
          limitMs (limitMsToUse)
    {
    }

    ~StallWatch() override
    {
        stopThread (-1);
    }

    bool start()
    {
        return isThreadRunning() || startThread();
    }

    bool hasFired() const noexcept { return fired; }

    void progress() noexcept { lastProgress = now(); }

    /** Watches from its construction to its destruction; does nothing without a watch. */
    class Armed final
    {
    public:
        explicit Armed (StallWatch* watchToUse) noexcept
            : watch (watchToUse)
        {
            if (watch != nullptr)
            {
                watch->progress();
                watch->armed = true;
            }
        }

        ~Armed()
        {
            if (watch != nullptr)
                watch->armed = false;
        }

    private:
        StallWatch* const watch;

        JUCE_DECLARE_NON_COPYABLE (Armed)
    };

private:
    void run() override
    {
        // Often enough that the limit is kept to within a tenth of it.
        const auto pollMs = juce::jlimit (10, 100, limitMs / 10);

        while (! threadShouldExit())
        {
            wait (pollMs);

            if (armed && now() - lastProgress >= static_cast<juce::uint32> (limitMs))
            {
                fired = true;
                owner.cancelStream();
                return;
            }
        }
    }

    HttpsRequest& owner;
    const int limitMs;
    std::atomic<juce::uint32> lastProgress { 0 };
    std::atomic<bool> armed { false };
    std::atomic<bool> fired { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StallWatch)
};

void RequestCancel::cancel()
{
    const juce::ScopedLock guard (lock);
    cancelled = true;

    if (current != nullptr)
        current->cancel();
}

void RequestCancel::attach (HttpsRequest& request)
{
    const juce::ScopedLock guard (lock);
    current = &request;

    if (cancelled)
        request.cancel();
}

void RequestCancel::detach (HttpsRequest& request)
{
    const juce::ScopedLock guard (lock);

    if (current == &request)
        current = nullptr;
}

HttpsRequest::HttpsRequest (juce::String addressToUse, Limits limitsToUse, RequestCancel* seriesToUse)
    : address (std::move (addressToUse)),
      limits (limitsToUse),
      series (seriesToUse)
{
    if (limits.stallTimeoutMs > 0)
        stallWatch = std::make_unique<StallWatch> (*this, limits.stallTimeoutMs);

    if (series != nullptr)
        series->attach (*this);
}

HttpsRequest::~HttpsRequest()
{
    if (series != nullptr)
        series->detach (*this);

    // Its thread reaches the stream.
    stallWatch.reset();
    setStream (nullptr);
}

void HttpsRequest::setStream (std::unique_ptr<juce::WebInputStream> newStream)
{
    std::unique_ptr<juce::WebInputStream> old;

    {
        const juce::ScopedLock lock (streamLock);
        old = std::exchange (stream, std::move (newStream));
    }
}

void HttpsRequest::cancelStream()
{
    const juce::ScopedLock lock (streamLock);

    if (stream != nullptr)
        stream->cancel();
}

bool HttpsRequest::isOutOfTime() const noexcept
{
    return limits.totalTimeoutMs > 0
        && now() - startTime >= static_cast<juce::uint32> (limits.totalTimeoutMs);
}

bool HttpsRequest::isStopped() const noexcept
{
    return cancelled || (stallWatch != nullptr && stallWatch->hasFired());
}

bool HttpsRequest::fail (Problem kind, const juce::String& why)
{
    if (cancelled)
    {
        problemKind = Problem::cancelled;
        problem = "cancelled";
    }
    else if (stallWatch != nullptr && stallWatch->hasFired())
    {
        problemKind = Problem::stalled;
        problem = "stalled: no byte for " + juce::String (limits.stallTimeoutMs / 1000.0, 1) + " s";
    }
    else if (isOutOfTime())
    {
        problemKind = Problem::outOfTime;
        problem = "out of time: " + juce::String (limits.totalTimeoutMs / 1000.0, 1) + " s in all";
    }
    else
    {
        problemKind = kind;
        problem = why;
    }

    return false;
}

juce::String HttpsRequest::describeProblem() const
{
    if (problem.isNotEmpty())
        return problem;

    if (statusCode != 0 && ! hasSuccessStatus())
        return "the server answered " + juce::String (statusCode);

    return {};
}

bool HttpsRequest::send()
{
    startTime = now();
    statusCode = 0;
    problem.clear();
    problemKind = Problem::none;

    // A limit that cannot be kept is not silently dropped.
    if (stallWatch != nullptr && ! stallWatch->start())
        return fail (Problem::other, "the stall watch could not be started");

    const StallWatch::Armed watching (stallWatch.get());
    auto next = address;

    // Once on https, never off it. A request that starts on plain http (a local server of the
    // demo's; the build only accepts an https base address) may stay there.
    const auto mustStaySecure = isHttpsAddress (address);

    for (int hop = 0;; ++hop)
    {
        statusCode = 0;

        if (mustStaySecure && ! isHttpsAddress (next))
            return fail (Problem::redirectRefused, "a redirect to an address that is not https was refused: " + next);

        if (isStopped() || isOutOfTime())
            return fail (Problem::other, {});

        auto hopStream = std::make_unique<juce::WebInputStream> (juce::URL::createWithoutParsing (next), false);

        // The client must not follow a redirect itself: each target is checked here first.
        hopStream->withNumRedirectsToFollow (0);

        if (limits.connectionTimeoutMs > 0)
            hopStream->withConnectionTimeout (limits.connectionTimeoutMs);

        setStream (std::move (hopStream));

        // A cancel() or a stall that came before the stream could be reached.
        if (isStopped())
            return fail (Problem::other, {});

        if (! stream->connect (nullptr) || stream->isError() || isStopped())
            return fail (Problem::noAnswer, "no answer from the server (no connection, or a certificate that is not trusted)");

        if (stallWatch != nullptr)
            stallWatch->progress();

        statusCode = stream->getStatusCode();

        if (! isFollowedRedirect (statusCode))
            return true;

        const auto location = stream->getResponseHeaders()["Location"].trim();

        // Nothing to follow: the redirect is the answer, and its status tells the caller so.
        if (location.isEmpty())
            return true;

        if (hop == kMaxRedirects)
            return fail (Problem::tooManyRedirects, "more than " + juce::String (kMaxRedirects) + " redirects");

        next = resolveRedirectLocation (next, location);
    }
}

HttpsRequest::Body HttpsRequest::readBody (juce::OutputStream& destination, juce::int64 maxBytes)
{
    if (stream == nullptr || statusCode == 0)
        return Body::failed;

    const auto tooLarge = [this, maxBytes]
    {
        problemKind = Problem::tooLarge;
        problem = "larger than the limit of " + juce::String (maxBytes) + " bytes";
        return Body::tooLarge;
    };

    const auto failed = [this] (const juce::String& why)
    {
        fail (Problem::broken, why);
        return Body::failed;
    };

    const auto announced = stream->getTotalLength();

    if (announced > maxBytes)
        return tooLarge();

    const StallWatch::Armed watching (stallWatch.get());
    const auto chunkBytes = readChunkBytes (limits.stallTimeoutMs);
    std::array<char, kReadChunkBytes> buffer;
    juce::int64 received = 0;

    while (! stream->isExhausted())
    {
        if (isStopped() || isOutOfTime())
            return failed ({});

        const auto count = stream->read (buffer.data(), chunkBytes);

        if (count <= 0)
            continue;

        if (stallWatch != nullptr)
            stallWatch->progress();

        received += count;

        if (received > maxBytes)
            return tooLarge();

        if (! destination.write (buffer.data(), static_cast<size_t> (count)))
            return failed ("it could not be written to its file");
    }

    if (isStopped() || stream->isError() || (announced >= 0 && received != announced))
        return failed ("the transfer broke off after " + juce::String (received) + " of "
                       + (announced >= 0 ? juce::String (announced) : juce::String ("?")) + " bytes");

    return Body::complete;
}

void HttpsRequest::cancel()
{
    cancelled = true;
    cancelStream();
}

} // namespace zentor
