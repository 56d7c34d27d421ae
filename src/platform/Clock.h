#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zentor
{

/** The steps' fixed pauses and message-loop slices. The application uses systemClock(); tests use
    a clock of their own that may shorten the waiting where the waiting is not what they check. */
class Clock
{
public:
    virtual ~Clock() = default;

    /** Blocks the calling thread for the whole time, however many signals arrive meanwhile. */
    virtual void sleep (int milliseconds) = 0;

    /** Runs the message loop for `milliseconds`, or less once `done` holds (it is looked at
        about every millisecond). Returns true when `done` held at the end. Called on any other
        thread than the message thread, it waits as long without running the loop. */
    virtual bool runMessageLoop (int milliseconds, const std::function<bool()>& done) = 0;

    /** Waits up to `milliseconds` for `done` to hold, woken by `signal` (whoever makes `done`
        hold signals it): no message loop and no slices, for any thread. True when `done` held at
        the end. */
    virtual bool waitForSignal (int milliseconds, juce::WaitableEvent& signal, const std::function<bool()>& done);

    /** Milliseconds on a counter that only goes forward (a change of the wall time does not move
        it): for deadlines and for how long something lasted. */
    virtual double now();

    /** The wall time: for logs and reports, never for a deadline. */
    virtual juce::Time wallTime();
};

/** Real time: the system's sleep and juce::MessageManager::runDispatchLoopUntil. */
Clock& systemClock();

} // namespace zentor
