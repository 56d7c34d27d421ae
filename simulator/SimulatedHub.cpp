#include "SimulatedHub.h"

namespace zentor::sim
{

SimulatedHub::SimulatedHub (VirtualMidiPorts& ports, int unitCount, const ControllerConfig& config, const FaultPlan& timings, int failingUnit)
{
    for (int i = 0; i < unitCount; ++i)
    {
        auto unitConfig = config;
        unitConfig.socket = socketOf (i);
        units.push_back (std::make_unique<SimulatedController> (ports, unitConfig));

        auto plan = timings;

        if (i == failingUnit)
            plan.replyFaults.push_back (FaultPlan::noReplyTo (FrameKind::block, 1));

        units.back()->setFaultPlan (plan);
    }
}

juce::String SimulatedHub::socketOf (int unitIndex)
{
    return "1-1." + juce::String (unitIndex + 1);
}

} // namespace zentor::sim
