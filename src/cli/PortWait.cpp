/*
 * Polls a condition until it holds, time runs out or the user interrupts.
 */
#include "PortWait.h"

namespace zentor
{

WaitEnd waitForPorts (CliEnvironment& env, int deadlineMs, bool interruptible, const std::function<bool()>& arrived)
{
    const auto deadline = env.clock.now() + deadlineMs;
    const auto isInterrupted = [&env, interruptible]
    { return interruptible && env.interrupted.load(); };

    for (;;)
    {
        // Tested before the interrupt and the deadline, so even a deadline of 0 gets one reading
        // and an arrival wins.
        if (arrived())
            return WaitEnd::arrived;

        if (isInterrupted())
            return WaitEnd::interrupted;

        if (env.clock.now() >= deadline)
            return WaitEnd::timedOut;

        env.clock.runMessageLoop (env.deadlines.portPollMs, isInterrupted);
    }
}

} // namespace zentor
