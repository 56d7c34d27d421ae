#include "platform/Clock.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

using namespace zentor;

// The pauses before a frame's bytes must last their whole time: the boot-loader takes the bytes at
// its own pace. A held stop signal (the program goes on after Ctrl+C) arrives on whichever thread
// the system picks, the pausing one included, and its handler is installed without SA_RESTART.

namespace
{

extern "C" void noteSignal (int) {}

TEST (Pauses, ASignalOnThePausingThreadDoesNotCutThePauseShort)
{
    struct sigaction action = {};
    struct sigaction before = {};
    action.sa_handler = noteSignal;
    sigemptyset (&action.sa_mask);
    ASSERT_EQ (sigaction (SIGUSR1, &action, &before), 0);

    constexpr int kPauseMs = 300;
    std::atomic<double> sleptMs { 0.0 };
    std::atomic<bool> pausing { false };

    std::thread sleeper ([&]
                         {
                             pausing = true;
                             const auto start = juce::Time::getMillisecondCounterHiRes();
                             systemClock().sleep (kPauseMs);
                             sleptMs = juce::Time::getMillisecondCounterHiRes() - start; });

    while (! pausing)
        std::this_thread::yield();

    // A signal every 20 ms throughout the pause.
    for (int i = 0; i < 10; ++i)
    {
        juce::Thread::sleep (20);
        pthread_kill (sleeper.native_handle(), SIGUSR1);
    }

    sleeper.join();
    sigaction (SIGUSR1, &before, nullptr);

    EXPECT_GE (sleptMs.load(), kPauseMs - 1.0);
}

} // namespace
#endif
