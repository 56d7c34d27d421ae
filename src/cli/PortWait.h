#pragma once

#include "CliEnvironment.h"

#include <functional>

namespace zentor
{

enum class WaitEnd
{
    arrived,
    timedOut,
    interrupted
};

/** Reads the port lists every few milliseconds, running the message loop between two readings,
    until `arrived` holds, the deadline has passed, or (when `interruptible`) the user interrupts. */
WaitEnd waitForPorts (CliEnvironment& env, int deadlineMs, bool interruptible, const std::function<bool()>& arrived);

} // namespace zentor
