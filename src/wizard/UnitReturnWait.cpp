#include "UnitReturnWait.h"

namespace zentor
{

UnitReturnWait::UnitReturnWait (MidiPorts& ports, const juce::String& normalPortName)
    : watch (ports, normalPortName)
{
}

UnitReturnWait::~UnitReturnWait()
{
    stopTimer();
}

void UnitReturnWait::start (std::function<void (bool)> ended)
{
    onEnd = std::move (ended);
    deadlineMs = juce::Time::getMillisecondCounterHiRes() + kUnitReturnMs;
    timerCallback();

    if (onEnd != nullptr)
        startTimer (100);
}

void UnitReturnWait::timerCallback()
{
    const auto back = watch.isBack();

    if (! back && juce::Time::getMillisecondCounterHiRes() < deadlineMs)
        return;

    stopTimer();

    if (auto ended = std::exchange (onEnd, nullptr))
        ended (back);
}

} // namespace zentor
