#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace zentor::sim
{

/** The simulator's own thread, standing in for the operating system's MIDI thread: it runs each
    task once it falls due. Tasks that fall due together run in the order they were handed in, so
    a device's reply always reaches the app before the same device's later restart. */
class SimulatorThread final
{
public:
    SimulatorThread();

    /** Stops the thread. Tasks that have not run yet are dropped. */
    ~SimulatorThread();

    /** Runs `task` on this thread after `delayMs` (0 or less: as soon as possible). Never runs it
        on the calling thread, not even from inside another task. */
    void callAfter (int delayMs, std::function<void()> task);

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    using TaskKey = std::pair<TimePoint, juce::uint64>;

    void run();

    std::mutex lock;
    std::condition_variable wake;
    std::map<TaskKey, std::function<void()>> tasks;
    juce::uint64 nextSequence = 0;
    bool stopping = false;

    // Last, so that everything it uses exists before it starts.
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatorThread)
};

} // namespace zentor::sim
