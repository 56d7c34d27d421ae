/*
 * Turns one configuration into a row of units that differ by socket and, for one of them, by an
 * added fault; the constructor plugs in the same list that units() hands to an operator.
 */
#include "SimulatedHub.h"

namespace zentor::sim
{

SimulatedHub::SimulatedHub (VirtualMidiPorts& ports, int unitCount, const ControllerConfig& config, const FaultPlan& timings, int failingUnit)
{
    for (const auto& unit : units (unitCount, config, timings, failingUnit))
    {
        plugged.push_back (std::make_unique<SimulatedController> (ports, unit.config));
        plugged.back()->setFaultPlan (unit.plan);
    }
}

std::vector<SimulatedOperator::Unit> SimulatedHub::units (int unitCount, const ControllerConfig& config, const FaultPlan& timings, int failingUnit)
{
    std::vector<SimulatedOperator::Unit> result;

    for (int i = 0; i < unitCount; ++i)
    {
        auto unitConfig = config;
        unitConfig.socket = socketOf (i);
        auto plan = timings;

        // With -1 no index matches. The fault joins this unit's own copy, so the others keep
        // `timings` unchanged.
        if (i == failingUnit)
            plan.replyFaults.push_back (FaultPlan::noReplyTo (FrameKind::block, 1));

        result.push_back ({ unitConfig, plan });
    }

    return result;
}

juce::String SimulatedHub::socketOf (int unitIndex)
{
    // Sockets count from 1: index 0 gives "1-1.1".
    return "1-1." + juce::String (unitIndex + 1);
}

} // namespace zentor::sim
