#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace zentor
{

class HttpsRequest;

/** Cancels, from another thread, a series of requests made one after another (a probe, then the
    read): the one under way, and every one made after. */
class RequestCancel final
{
public:
    void cancel();
    bool isCancelled() const noexcept { return cancelled; }

private:
    friend class HttpsRequest;
    void attach (HttpsRequest& request);
    void detach (HttpsRequest& request);

    juce::CriticalSection lock;
    HttpsRequest* current = nullptr;
    std::atomic<bool> cancelled { false };
};

/** One GET to the firmware server. Redirects are followed here, one hop at a time, and a request
    that started on https only to https addresses: the framework's HTTP client, left to follow them
    itself, would go from https to plain http. Certificates are always checked (by the framework's
    client). */
class HttpsRequest final
{
public:
    static constexpr int kMaxRedirects = 5;

    struct Limits
    {
        int connectionTimeoutMs = 0; // given to the client: connecting, and a transfer slower than
                                     // it keeps alive (100 bytes a second); 0: none
        int totalTimeoutMs = 0;      // the whole request, every hop and the body; 0: none

        /** Watched here, from a thread of its own: a send() or readBody() that has brought nothing
            for this long fails. The client's own rule averages over seconds and lets a short burst
            carry a dead connection well past its limit. 0: not watched. */
        int stallTimeoutMs = 0;
    };

    enum class Body
    {
        complete,
        tooLarge,
        failed
    };

    /** `series`, when given, may cancel this request from another thread; it must outlive it. */
    HttpsRequest (juce::String address, Limits limits, RequestCancel* series = nullptr);
    ~HttpsRequest();

    /** Sends the request, following at most kMaxRedirects redirects. True once a response has
        come; false when none could be had: no connection, an untrusted certificate, a hop that is
        not https, too many redirects, a time limit, or cancel(). */
    bool send();

    /** The status of the last response (0 before one has come). */
    int getStatusCode() const noexcept { return statusCode; }
    bool hasSuccessStatus() const noexcept { return statusCode >= 200 && statusCode <= 299; }

    /** Copies the response body of a sent request to `destination`. A body that is, or says it is,
        longer than `maxBytes` is refused without reading the rest; a body that arrives incomplete
        (the connection broke, fewer bytes than announced, a time limit or cancel()) has failed. */
    Body readBody (juce::OutputStream& destination, juce::int64 maxBytes);

    /** What kind of thing made the last send() or readBody() fail. */
    enum class Problem
    {
        none,
        cancelled,
        stalled,
        outOfTime,
        noAnswer,
        redirectRefused, // a hop off https
        tooManyRedirects,
        tooLarge,
        broken, // the body arrived incomplete, or could not be kept
        other
    };

    /** none while nothing failed; an answer with an error status is not a failure of the request
        (getStatusCode() tells it). */
    Problem getProblem() const noexcept { return problemKind; }

    /** From any thread: makes a send() or readBody() under way fail as soon as it can. */
    void cancel();

    /** Why the last send() or readBody() failed, in words for a log ("no answer from the server",
        "stalled: no byte for 10 s", "the server answered 404"...); empty when nothing failed. */
    juce::String describeProblem() const;

private:
    class StallWatch;

    bool isOutOfTime() const noexcept;
    bool isStopped() const noexcept;
    void setStream (std::unique_ptr<juce::WebInputStream> newStream);
    void cancelStream();

    /** Notes why a send() or readBody() fails, and fails. */
    bool fail (Problem kind, const juce::String& why);

    const juce::String address;
    const Limits limits;
    RequestCancel* const series;
    juce::String problem;
    Problem problemKind = Problem::none;
    juce::uint32 startTime = 0;
    int statusCode = 0;

    std::atomic<bool> cancelled { false };

    // Replaced and destroyed only by the thread that sends and reads; cancel() reaches it under
    // the lock from another one.
    juce::CriticalSection streamLock;
    std::unique_ptr<juce::WebInputStream> stream;

    // Its thread reaches the stream: the destructor stops it before the stream goes.
    std::unique_ptr<StallWatch> stallWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HttpsRequest)
};

} // namespace zentor
