#pragma once

#include "SimulatedController.h"

#include <deque>
#include <functional>
#include <vector>

namespace zentor::sim
{

/** A person at a station: plugs in the next unit when asked for one and unplugs the current one
    when told to, each after a delay as a person's hands take. Each unit is its own simulated
    controller, kept after it was unplugged so that its report can be read. Calls may come from
    any thread; the plugging happens on the operator's own. Destroy it before its VirtualMidiPorts. */
class SimulatedOperator final : private juce::Thread
{
public:
    struct Unit
    {
        ControllerConfig config;
        FaultPlan plan;
    };

    SimulatedOperator (VirtualMidiPorts& ports, std::vector<Unit> units, int plugDelayMs, int unplugDelayMs);
    ~SimulatedOperator() override;

    /** Plugs in the next unit after the plug delay; nothing once every unit has been plugged in. */
    void plugNext();

    /** Unplugs the unit plugged in last, after the unplug delay. */
    void unplugCurrent();

    /** Plugs in every unit not plugged in yet, together, after the plug delay: a hub of units. */
    void plugAll();

    /** Unplugs every unit plugged in, together, after the unplug delay: the hub pulled out. */
    void unplugAll();

    /** Runs `action` on the operator's thread `delayMs` from now, in order with the rest. */
    void after (int delayMs, std::function<void()> action);

    /** How many units have been plugged in so far. */
    int getPluggedCount() const;

    /** The unit plugged in as number `index` (from 0), or nullptr before it was. */
    SimulatedController* getUnit (int index) const;

    int getPlugDelayMs() const noexcept { return plugDelayMs; }
    int getUnplugDelayMs() const noexcept { return unplugDelayMs; }

private:
    struct Job
    {
        double dueMs;
        std::function<void()> action;
    };

    void run() override;

    VirtualMidiPorts& ports;
    const std::vector<Unit> units;
    const int plugDelayMs;
    const int unplugDelayMs;

    juce::CriticalSection lock;
    std::deque<Job> jobs;
    std::vector<std::unique_ptr<SimulatedController>> plugged;
    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedOperator)
};

} // namespace zentor::sim
