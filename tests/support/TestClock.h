#pragma once

#include "platform/Clock.h"

#include <functional>
#include <vector>

namespace zentor::testing
{

/** Time for tests, one clock for all of them: real time divided by `divisor` (0: no waiting at
    all, a poll only asks whether it is done), every pause noted with what `noteAtPause` says at
    that moment, and hooks at each pause and before each poll of the message loop. */
class TestClock final : public Clock
{
public:
    explicit TestClock (int divisorToUse = 1)
        : divisor (divisorToUse)
    {}

    struct Pause
    {
        int ms;
        juce::String note;
    };

    void sleep (int milliseconds) override;
    bool runMessageLoop (int milliseconds, const std::function<bool()>& done) override;

    /** The lengths of the pauses taken so far, in order. */
    std::vector<int> lengths() const;

    std::function<juce::String()> noteAtPause;        // e.g. the window's title
    std::function<void (int ms)> onPause;             // as a pause begins
    std::function<void (int pauseNumber)> afterPause; // once it is over (numbered from 1)
    std::function<void()> onPoll;                     // before each poll

    std::vector<Pause> pauses;
    int polls = 0;

private:
    int scaled (int milliseconds) const noexcept;

    const int divisor;
};

} // namespace zentor::testing
