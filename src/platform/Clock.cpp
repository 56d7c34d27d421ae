#include "Clock.h"

#include <cmath>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <ctime>
#endif

namespace zentor
{
namespace
{

/** The whole pause, whatever signals arrive meanwhile: a pause before a frame's byte that a held
    Ctrl+C cut short would hand the boot-loader bytes faster than it takes them. (Windows' Sleep is
    not cut short by anything.) */
void sleepWholly (int milliseconds)
{
    if (milliseconds <= 0)
        return;

#if JUCE_WINDOWS
    juce::Thread::sleep (milliseconds);
#else
    timespec deadline {};
    clock_gettime (CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long> (milliseconds % 1000) * 1000000L;

    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }

    while (clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
    {
    }
#endif
}

bool runLoopFor (int milliseconds, const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    // Only the message thread may run the message loop: a unit upgraded on a thread of its own (a
    // parallel station's) waits without it.
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    for (;;)
    {
        if (done != nullptr && done())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return done != nullptr && done();

        if (! onMessageThread)
        {
            juce::Thread::sleep (1);
            continue;
        }

        // Slices of 1 ms, so that a reply is acted on as soon as it is seen. Once a quit message has
        // been received the loop returns at once; sleeping keeps that from spinning.
        if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (1))
            juce::Thread::sleep (1);
    }
}

class SystemClock final : public Clock
{
public:
    void sleep (int milliseconds) override { sleepWholly (milliseconds); }

    bool runMessageLoop (int milliseconds, const std::function<bool()>& done) override
    {
        return runLoopFor (milliseconds, done);
    }
};

} // namespace

bool Clock::waitForSignal (int milliseconds, juce::WaitableEvent& signal, const std::function<bool()>& done)
{
    const auto end = now() + milliseconds;

    for (;;)
    {
        if (done())
            return true;

        const auto left = end - now();

        if (left <= 0.0)
            return done();

        // A signal left from an earlier reply wakes the wait early; `done` is asked again then.
        signal.wait (juce::jmax (1, static_cast<int> (std::ceil (left))));
    }
}

double Clock::now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::Time Clock::wallTime()
{
    return juce::Time::getCurrentTime();
}

Clock& systemClock()
{
    static SystemClock clock;
    return clock;
}

} // namespace zentor
