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

bool isFollowedRedirect (int status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

HttpsRequest::HttpsRequest (juce::String addressToUse, Limits limitsToUse)
    : address (std::move (addressToUse)),
      limits (limitsToUse)
{
}

HttpsRequest::~HttpsRequest()
{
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

bool HttpsRequest::isOutOfTime() const noexcept
{
    return limits.totalTimeoutMs > 0
        && juce::Time::getMillisecondCounter() - startTime >= static_cast<juce::uint32> (limits.totalTimeoutMs);
}

bool HttpsRequest::send()
{
    startTime = juce::Time::getMillisecondCounter();
    auto next = address;

    // Once on https, never off it. A request that starts on plain http (a local server of the
    // demo's; the build only accepts an https base address) may stay there.
    const auto mustStaySecure = isHttpsAddress (address);

    for (int hop = 0;; ++hop)
    {
        statusCode = 0;

        if ((mustStaySecure && ! isHttpsAddress (next)) || cancelled || isOutOfTime())
            return false;

        auto hopStream = std::make_unique<juce::WebInputStream> (juce::URL::createWithoutParsing (next), false);

        // The client must not follow a redirect itself: each target is checked here first.
        hopStream->withNumRedirectsToFollow (0);

        if (limits.connectionTimeoutMs > 0)
            hopStream->withConnectionTimeout (limits.connectionTimeoutMs);

        setStream (std::move (hopStream));

        // A cancel() that came before the stream could be reached.
        if (cancelled)
            return false;

        if (! stream->connect (nullptr) || stream->isError())
            return false;

        statusCode = stream->getStatusCode();

        if (! isFollowedRedirect (statusCode))
            return true;

        const auto location = stream->getResponseHeaders()["Location"].trim();

        // Nothing to follow: the redirect is the answer, and its status tells the caller so.
        if (location.isEmpty())
            return true;

        if (hop == kMaxRedirects)
            return false;

        next = resolveRedirectLocation (next, location);
    }
}

HttpsRequest::Body HttpsRequest::readBody (juce::OutputStream& destination, juce::int64 maxBytes)
{
    if (stream == nullptr || statusCode == 0)
        return Body::failed;

    const auto announced = stream->getTotalLength();

    if (announced > maxBytes)
        return Body::tooLarge;

    std::array<char, kReadChunkBytes> buffer;
    juce::int64 received = 0;

    while (! stream->isExhausted())
    {
        if (cancelled || isOutOfTime())
            return Body::failed;

        const auto count = stream->read (buffer.data(), kReadChunkBytes);

        if (count <= 0)
            continue;

        received += count;

        if (received > maxBytes)
            return Body::tooLarge;

        if (! destination.write (buffer.data(), static_cast<size_t> (count)))
            return Body::failed;
    }

    if (stream->isError() || (announced >= 0 && received != announced))
        return Body::failed;

    return Body::complete;
}

void HttpsRequest::cancel()
{
    cancelled = true;

    const juce::ScopedLock lock (streamLock);

    if (stream != nullptr)
        stream->cancel();
}

} // namespace zentor
