/*
 * Runs delayed plugging and unplugging on a thread of its own. The public calls put jobs in a
 * queue and wake run(), which takes them from the front and executes them once due. The lock
 * guards both the queue and the list of plugged units, since callers read that list while jobs
 * change it. Units stay in the list after being unplugged, so its size is also the index of the
 * next unit to plug in.
 */
#include "SimulatedOperator.h"

namespace zentor::sim
{

SimulatedOperator::SimulatedOperator (VirtualMidiPorts& portsToUse, std::vector<Unit> unitsToPlug, int plugDelay, int unplugDelay)
    : juce::Thread ("simulated operator"),
      ports (portsToUse),
      units (std::move (unitsToPlug)),
      plugDelayMs (plugDelay),
      unplugDelayMs (unplugDelay)
{
    startThread();
}

SimulatedOperator::~SimulatedOperator()
{
    // The exit flag is set before the wake-up, because an idle run() waits without a timeout and
    // must find the flag when it wakes. Jobs still queued are dropped.
    signalThreadShouldExit();
    wake.signal();
    stopThread (5000);

    const juce::ScopedLock sl (lock);
    plugged.clear();
}

void SimulatedOperator::plugNext()
{
    after (plugDelayMs, [this]
           {
               const juce::ScopedLock sl (lock);
               // The index is taken when the job runs, not when it is requested, so two quick
               // calls plug in units 0 and 1 rather than unit 0 twice.
               const auto index = plugged.size();

               if (index >= units.size())
                   return;

               auto unit = std::make_unique<SimulatedController> (ports, units[index].config);
               unit->setFaultPlan (units[index].plan);
               plugged.push_back (std::move (unit)); });
}

void SimulatedOperator::unplugCurrent()
{
    after (unplugDelayMs, [this]
           {
               const juce::ScopedLock sl (lock);

               if (! plugged.empty())
                   plugged.back()->unplug(); });
}

void SimulatedOperator::after (int delayMs, std::function<void()> action)
{
    {
        const juce::ScopedLock sl (lock);
        // Jobs are appended, not sorted by due time: one due in 100 ms queued behind one due in
        // 500 ms runs after it, at about 500 ms.
        jobs.push_back ({ juce::Time::getMillisecondCounterHiRes() + delayMs, std::move (action) });
    }

    wake.signal();
}

void SimulatedOperator::plugAll()
{
    // Queues a job per configured unit, even for those already in. With one of three plugged in,
    // the third job finds index 3 and does nothing.
    for (size_t i = 0; i < units.size(); ++i)
        plugNext();
}

void SimulatedOperator::unplugAll()
{
    after (unplugDelayMs, [this]
           {
               const juce::ScopedLock sl (lock);

               for (auto& unit : plugged)
                   unit->unplug(); });
}

int SimulatedOperator::getPluggedCount() const
{
    const juce::ScopedLock sl (lock);
    return static_cast<int> (plugged.size());
}

SimulatedController* SimulatedOperator::getUnit (int index) const
{
    const juce::ScopedLock sl (lock);
    // The pointer stays good until the operator is destroyed, as the list does not shrink before
    // then.
    return index >= 0 && index < static_cast<int> (plugged.size()) ? plugged[static_cast<size_t> (index)].get() : nullptr;
}

void SimulatedOperator::run()
{
    while (! threadShouldExit())
    {
        std::function<void()> action;
        int waitMs = -1;

        {
            const juce::ScopedLock sl (lock);

            if (! jobs.empty())
            {
                const auto remaining = jobs.front().dueMs - juce::Time::getMillisecondCounterHiRes();

                if (remaining <= 0.0)
                {
                    action = std::move (jobs.front().action);
                    jobs.pop_front();
                }
                else
                {
                    // A remainder of 0.4 ms would be cut to 0 and make the loop spin, hence at
                    // least 1.
                    waitMs = juce::jmax (1, static_cast<int> (remaining));
                }
            }
        }

        // Runs with the lock released, so other threads can queue jobs meanwhile. A signal sent
        // before wait() is kept by the event and ends that wait at once.
        if (action)
            action();
        else
            wake.wait (waitMs);
    }
}

} // namespace zentor::sim
