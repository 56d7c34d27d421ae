#include "DemoController.h"

namespace zentor::sim
{

ControllerConfig demoControllerConfig()
{
    ControllerConfig config;
    config.restartTimeMs = 600; // a real unit takes a moment to come back
    return config;
}

FaultPlan demoControllerTimings()
{
    FaultPlan plan;
    plan.commandServiceMs = 20;
    plan.blockServiceMs = 10; // about what writing 512 bytes of flash costs
    return plan;
}

} // namespace zentor::sim
