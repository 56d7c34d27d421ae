#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace zentor
{

/** The stretch of a run that nothing on the user's side may cut short: from the enter-upgrade-mode
    message (or the start of a recovery) until the unit is back in normal mode, or the run has
    reset it. Whatever would end the program meanwhile (the console being closed, the system
    shutting down) asks here whether to wait, and waits for its end. */
class UpgradeSpan final
{
public:
    void begin()
    {
        ended.reset();
        active = true;
    }

    void end()
    {
        active = false;
        ended.signal();
    }

    bool isActive() const noexcept { return active; }

    /** True once the span has ended (at once when none runs); false if `timeoutMs` passed first. */
    bool waitForEnd (int timeoutMs) const { return ! active || ended.wait (timeoutMs); }

private:
    std::atomic<bool> active { false };
    juce::WaitableEvent ended { true };
};

} // namespace zentor
