#include "Clock.h"

namespace zentor
{
namespace
{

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
    void sleep (int milliseconds) override { juce::Thread::sleep (milliseconds); }

    bool runMessageLoop (int milliseconds, const std::function<bool()>& done) override
    {
        return runLoopFor (milliseconds, done);
    }
};

} // namespace

Clock& systemClock()
{
    static SystemClock clock;
    return clock;
}

} // namespace zentor
