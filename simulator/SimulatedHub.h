#pragma once

#include "SimulatedController.h"
#include "SimulatedOperator.h"

#include <vector>

namespace zentor::sim
{

/** Units of one kind plugged into the ports of one USB hub, as a bench of a shop has them: unit i
    (from 0) sits in socket "1-1.(i+1)" and shows it on its ports in both of its modes. */
class SimulatedHub final
{
public:
    /** `failingUnit` (-1: none) is told to fail the write of its second block (no reply to it). */
    SimulatedHub (VirtualMidiPorts& ports, int unitCount, const ControllerConfig& config, const FaultPlan& timings, int failingUnit = -1);

    static juce::String socketOf (int unitIndex);

    /** The units of such a hub, for an operator who plugs them in (SimulatedOperator::plugAll). */
    static std::vector<SimulatedOperator::Unit> units (int unitCount, const ControllerConfig& config, const FaultPlan& timings, int failingUnit = -1);

    int size() const noexcept { return static_cast<int> (plugged.size()); }
    SimulatedController& unit (int index) { return *plugged[static_cast<size_t> (index)]; }

private:
    std::vector<std::unique_ptr<SimulatedController>> plugged;

    JUCE_DECLARE_NON_COPYABLE (SimulatedHub)
};

} // namespace zentor::sim
