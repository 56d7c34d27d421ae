/*
 * Stands in for real time in tests: a pause is recorded at its full requested length but slept at
 * a fraction of it, and a poll is counted before it runs the real message loop or, with no
 * divisor, just asks once.
 */
#include "TestClock.h"

namespace zentor::testing
{

int TestClock::scaled (int milliseconds) const noexcept
{
    // With divisor 20, 500 ms becomes 25, and 5 ms becomes 1 rather than 0.
    return milliseconds <= 0 || divisor <= 0 ? 0 : juce::jmax (1, milliseconds / divisor);
}

void TestClock::sleep (int milliseconds)
{
    pauses.push_back ({ milliseconds, noteAtPause != nullptr ? noteAtPause() : juce::String() });

    if (onPause != nullptr)
        onPause (milliseconds);

    if (scaled (milliseconds) > 0)
        juce::Thread::sleep (scaled (milliseconds));

    if (afterPause != nullptr)
        afterPause (static_cast<int> (pauses.size()));
}

bool TestClock::runMessageLoop (int milliseconds, const std::function<bool()>& done)
{
    ++polls;

    if (onPoll != nullptr)
        onPoll();

    if (divisor <= 0)
        return done != nullptr && done();

    // The application's own loop, for a scaled time.
    return systemClock().runMessageLoop (scaled (milliseconds), done);
}

std::vector<int> TestClock::lengths() const
{
    std::vector<int> result;

    for (const auto& p : pauses)
        result.push_back (p.ms);

    return result;
}

} // namespace zentor::testing
