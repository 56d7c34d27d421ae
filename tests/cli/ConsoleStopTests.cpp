#include "cli/ConsoleStop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zentor;

// What the Windows console's control handler does with each event (the handler calls exactly
// this): Ctrl+C and Ctrl+Break only ask to stop; a closing console, a logoff or a shutdown end the
// process as soon as the handler returns, so it first waits for a running upgrade span to end.

TEST (ConsoleStop, AClosingConsoleWaitsForTheUpgradeSpanWithinItsTime)
{
    constexpr int kCloseWaitMs = 1500;

    struct Case
    {
        const char* what;
        ConsoleEvent event;
        bool spanRuns;
        int spanEndsAfterMs; // -1: not within the wait
        bool expectEnded;
    };

    // clang-format off
    const Case cases[] {
        { "Ctrl+C during a flash",               ConsoleEvent::interrupt, true,  -1,  false },
        { "Ctrl+C with nothing running",         ConsoleEvent::interrupt, false, 0,   true },
        { "console closed, nothing running",     ConsoleEvent::closing,   false, 0,   true },
        { "console closed, flash ends in time",  ConsoleEvent::closing,   true,  300, true },
        { "console closed, flash runs on",       ConsoleEvent::closing,   true,  -1,  false },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::atomic<bool> stopRequested { false };
        UpgradeSpan span;
        std::atomic<bool> spanEnded { false };

        if (c.spanRuns)
            span.begin();

        std::thread session ([&]
                             {
                                 if (c.spanRuns && c.spanEndsAfterMs >= 0)
                                 {
                                     std::this_thread::sleep_for (std::chrono::milliseconds (c.spanEndsAfterMs));
                                     spanEnded = true;
                                     span.end();
                                 } });

        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto ended = handleConsoleEvent (c.event, stopRequested, span, kCloseWaitMs);
        const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - started;
        session.join();

        EXPECT_TRUE (stopRequested) << "every event asks the run to stop";
        EXPECT_EQ (ended, c.expectEnded);

        if (c.event == ConsoleEvent::closing && c.spanRuns && c.spanEndsAfterMs >= 0)
        {
            EXPECT_TRUE (spanEnded) << "the handler returned only once the span had ended";
        }

        if (c.event == ConsoleEvent::closing && c.spanRuns && c.spanEndsAfterMs < 0)
        {
            EXPECT_GE (waitedMs, kCloseWaitMs - 50) << "the whole grace was used";
        }

        if (c.event == ConsoleEvent::interrupt)
        {
            EXPECT_LT (waitedMs, kCloseWaitMs) << "Ctrl+C does not wait: the run goes on by itself";
        }

        if (span.isActive())
            span.end();
    }
}
