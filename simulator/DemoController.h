#pragma once

#include "ControllerConfig.h"
#include "FaultPlan.h"

namespace zentor::sim
{

/** The simulated TarvexK7 that the demos plug in: it restarts and writes its flash at about the
    pace of a real unit. */
ControllerConfig demoControllerConfig();
FaultPlan demoControllerTimings();

} // namespace zentor::sim
