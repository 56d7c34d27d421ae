#pragma once

#include "../platform/Clock.h"
#include "../upgrade/ReturnWatch.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace zentor
{

/** After a flash the window keeps the machine's upgrade lock until its unit is back in normal mode,
    or the wait's deadline has passed. The port lists are read from the message loop, between
    whatever else the window does, so that no message it shows waits for the unit. */
class UnitReturnWait final : private juce::Timer
{
public:
    /** Made while the unit is in its boot-loader, before the session restarts it. */
    UnitReturnWait (MidiPorts& ports, Clock& clock, const juce::String& normalPortName, const juce::String& socket = {});
    ~UnitReturnWait() override;

    /** Another unit's boot-loader may have come while this one was flashed. */
    void recountBeforeRestart() { watch.recountBeforeRestart(); }

    /** Starts looking; `ended` is called once, on the message thread, with whether the unit is back. */
    void start (std::function<void (bool back)> ended);

    bool isWaiting() const { return isTimerRunning(); }

private:
    void timerCallback() override;

    Clock& clock;
    ReturnWatch watch;
    std::function<void (bool)> onEnd;
    double deadlineMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnitReturnWait)
};

} // namespace zentor
