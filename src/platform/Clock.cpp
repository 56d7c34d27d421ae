#include "Clock.h"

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

    for (;;)
    {
        if (done != nullptr && done())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return done != nullptr && done();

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
