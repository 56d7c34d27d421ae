#pragma once

#include "UpgradeSpan.h"

#include <atomic>

namespace zentor
{

/** Turns everything with which a person or the system asks the command line to stop into its stop
    flag, for as long as it lives, and keeps the program alive while its upgrade span runs:
    - Linux and macOS: SIGINT (Ctrl+C), SIGTERM, SIGHUP (a closed terminal or ssh session) and
      SIGQUIT (Ctrl+\), any number of times; a pipe whose reader has gone only fails the write.
    - Windows: Ctrl+C and Ctrl+Break; closing the console window, logging off and shutting down,
      for which Windows ends the process as soon as the handler returns (and allows it about five
      seconds), so the handler waits for the span's end for up to kConsoleCloseWaitMs; a hidden
      window asks Windows to hold a logoff or shutdown back while the span runs. */
class ConsoleStop final
{
public:
    ConsoleStop (std::atomic<bool>& stopRequested, const UpgradeSpan& span);
    ~ConsoleStop();

private:
    JUCE_DECLARE_NON_COPYABLE (ConsoleStop)
};

/** What Windows allows a console program to do after its console was closed, less a margin. */
inline constexpr int kConsoleCloseWaitMs = 4000;

/** The kinds of Windows console control events, as the handler tells them apart. */
enum class ConsoleEvent
{
    interrupt, // Ctrl+C, Ctrl+Break
    closing    // the console closed, logoff, shutdown: the process ends when the handler returns
};

/** What the console control handler does with one event: sets the flag, and for a closing console
    waits for the span's end (at most `closeWaitMs`). Returns true when the span had ended (or none
    ran) by the time it returned. */
bool handleConsoleEvent (ConsoleEvent event, std::atomic<bool>& stopRequested, const UpgradeSpan& span, int closeWaitMs = kConsoleCloseWaitMs);

} // namespace zentor
