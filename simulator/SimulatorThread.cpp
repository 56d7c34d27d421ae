#include "SimulatorThread.h"

namespace zentor::sim
{

SimulatorThread::SimulatorThread()
    : thread ([this]
              { run(); })
{
}

SimulatorThread::~SimulatorThread()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }

    wake.notify_all();
    thread.join();

    // Dropped here rather than on the thread: whatever the tasks hold is released by the owner.
    tasks.clear();
}

void SimulatorThread::callAfter (int delayMs, std::function<void()> task)
{
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, delayMs));

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (stopping)
            return;

        tasks.emplace (TaskKey { due, nextSequence++ }, std::move (task));
    }

    wake.notify_all();
}

void SimulatorThread::run()
{
    std::unique_lock<std::mutex> guard (lock);

    while (! stopping)
    {
        if (tasks.empty())
        {
            wake.wait (guard);
            continue;
        }

        const auto first = tasks.begin();

        if (first->first.first > std::chrono::steady_clock::now())
        {
            wake.wait_until (guard, first->first.first);
            continue;
        }

        auto task = std::move (first->second);
        tasks.erase (first);

        // Tasks run unlocked: they may hand in further tasks.
        guard.unlock();
        task();
        task = nullptr;
        guard.lock();
    }
}

} // namespace zentor::sim
