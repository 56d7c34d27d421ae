/*
 * Polls the port watch from a 100 ms message-loop timer until the unit is back or the deadline
 * passes, then reports which it was through the callback given to start().
 */
#include "UnitReturnWait.h"

namespace zentor
{

UnitReturnWait::UnitReturnWait (MidiPorts& ports, Clock& clockToUse, const juce::String& normalPortName, const juce::String& socket)
    : clock (clockToUse),
      watch (ports, normalPortName, socket)
{
}

UnitReturnWait::~UnitReturnWait()
{
    stopTimer();
}

void UnitReturnWait::start (std::function<void (bool)> ended)
{
    onEnd = std::move (ended);
    deadlineMs = clock.now() + kUnitReturnMs;
    // Looks once straight away; if that already ends the wait, onEnd is empty and no timer is
    // started.
    timerCallback();

    if (onEnd != nullptr)
        startTimer (100);
}

void UnitReturnWait::timerCallback()
{
    const auto back = watch.isBack();

    if (! back && clock.now() < deadlineMs)
        return;

    stopTimer();

    // onEnd is emptied before the call, so a start() made from inside the callback keeps its own
    // new callback.
    if (auto ended = std::exchange (onEnd, nullptr))
        ended (back);
}

} // namespace zentor
