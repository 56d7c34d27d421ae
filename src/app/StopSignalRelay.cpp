#include "StopSignalRelay.h"

#include "../platform/ProcessSafety.h"

#include <atomic>

namespace zentor
{
namespace
{

// For the whole process: a signal may still come while the application shuts down.
std::atomic<bool> stopRequested { false };

// Often enough that a quit follows the signal at once, to a person's eye.
constexpr int kLookEveryMs = 50;

} // namespace

StopSignalRelay::StopSignalRelay (std::function<void()> requestQuitToUse)
    : requestQuit (std::move (requestQuitToUse))
{
    holdStopSignals (stopRequested);
    startTimer (kLookEveryMs);
}

StopSignalRelay::~StopSignalRelay()
{
    stopTimer();
}

void StopSignalRelay::timerCallback()
{
    if (stopRequested.exchange (false) && requestQuit != nullptr)
        requestQuit();
}

} // namespace zentor
