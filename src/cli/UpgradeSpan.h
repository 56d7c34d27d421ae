#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace zentor
{

/** The stretch of a run that nothing on the user's side may cut short: from the enter-upgrade-mode
    message (or the start of a recovery) until the unit is back in normal mode, or the run has
    reset it. Whatever would end the program meanwhile (the console being closed, the system
    shutting down) asks here whether to wait, and waits for its end. A parallel station has one
    span per unit in flight, begun and ended on the units' own threads: it lasts while any does. */
class UpgradeSpan final
{
public:
    void begin()
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (units++ == 0)
            ended.reset();
    }

    void end()
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (units > 0 && --units == 0)
            ended.signal();
    }

    bool isActive() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return units > 0;
    }

    /** True once every span has ended (at once when none runs); false if `timeoutMs` passed first. */
    bool waitForEnd (int timeoutMs) const { return ! isActive() || ended.wait (timeoutMs); }

private:
    mutable std::mutex lock;
    int units = 0;
    juce::WaitableEvent ended { true };
};

} // namespace zentor
