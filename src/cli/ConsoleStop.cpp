#include "ConsoleStop.h"

#include "../platform/ProcessSafety.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zentor
{
namespace
{

constexpr char kStopNotice[] = "\nStopping as soon as it is safe (a flash is never cut short)...\n";

std::atomic<std::atomic<bool>*> stopFlag { nullptr };
std::atomic<const UpgradeSpan*> currentSpan { nullptr };

#if JUCE_WINDOWS

void writeNotice()
{
    DWORD written = 0;
    WriteFile (GetStdHandle (STD_ERROR_HANDLE), kStopNotice, sizeof (kStopNotice) - 1, &written, nullptr);
}

BOOL WINAPI onConsoleControl (DWORD event)
{
    auto* flag = stopFlag.load();
    auto* span = currentSpan.load();

    if (flag == nullptr || span == nullptr)
        return FALSE;

    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
    {
        writeNotice();
        handleConsoleEvent (ConsoleEvent::interrupt, *flag, *span);
        return TRUE;
    }

    handleConsoleEvent (ConsoleEvent::closing, *flag, *span);
    return TRUE;
}

constexpr const wchar_t* kWindowClass = L"TarvexK7UpgradeShutdownGuard";
constexpr const wchar_t* kShutdownReason = L"A TarvexK7 firmware upgrade is running. Switching off now could damage the controller.";

LRESULT CALLBACK guardWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QUERYENDSESSION)
    {
        const auto* span = currentSpan.load();

        if (span != nullptr && span->isActive())
        {
            ShutdownBlockReasonCreate (window, kShutdownReason);
            return FALSE;
        }

        ShutdownBlockReasonDestroy (window);
        return TRUE;
    }

    if (message == WM_ENDSESSION && wParam != FALSE)
    {
        // The session ends regardless: the same last grace as a closed console.
        if (auto* flag = stopFlag.load())
            if (const auto* span = currentSpan.load())
                handleConsoleEvent (ConsoleEvent::closing, *flag, *span);

        return 0;
    }

    return DefWindowProcW (window, message, wParam, lParam);
}

/** Logoff and shutdown never reach the console handler of a program that has loaded user32 (JUCE
    does); they reach its top-level windows, so it has one, never shown. */
HWND createGuardWindow()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = guardWindowProc;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW (&windowClass);
    return CreateWindowExW (0, kWindowClass, L"TarvexK7 Upgrade", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, windowClass.hInstance, nullptr);
}

HWND guardWindow = nullptr;

#else

extern "C" void noteStopSignal (int)
{
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, kStopNotice, sizeof (kStopNotice) - 1);
}

#endif

} // namespace

bool handleConsoleEvent (ConsoleEvent event, std::atomic<bool>& stopRequested, const UpgradeSpan& span, int closeWaitMs)
{
    stopRequested = true;

    if (event == ConsoleEvent::closing)
        return span.waitForEnd (closeWaitMs);

    return ! span.isActive();
}

ConsoleStop::ConsoleStop (std::atomic<bool>& stopRequested, const UpgradeSpan& span)
{
    stopFlag = &stopRequested;
    currentSpan = &span;
    ignoreBrokenPipes();

#if JUCE_WINDOWS
    // A handler of our own in place of std::signal's, which Windows resets after one Ctrl+C.
    SetConsoleCtrlHandler (onConsoleControl, TRUE);
    guardWindow = createGuardWindow();
#else
    holdStopSignals (stopRequested, noteStopSignal);
#endif
}

ConsoleStop::~ConsoleStop()
{
#if JUCE_WINDOWS
    SetConsoleCtrlHandler (onConsoleControl, FALSE);

    if (guardWindow != nullptr)
        DestroyWindow (guardWindow);

    guardWindow = nullptr;
#endif
    // Signals that still come are held on the flag, which outlives every run; the span may not.
    currentSpan = nullptr;
}

} // namespace zentor
