/*
 * Keeps the process going through missing standard streams, broken pipes and stop signals. One
 * handler serves all the stop signals and reaches the caller's flag and note through process-wide
 * atomics, while a thread's signal mask decides whether it can run there.
 */
#include "ProcessSafety.h"

#include <atomic>
#include <initializer_list>

#if ! defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace zentor
{
namespace
{

#if ! defined(_WIN32)
constexpr int kStopSignals[] { SIGINT, SIGTERM, SIGHUP, SIGQUIT };
#endif

std::atomic<std::atomic<bool>*> stopFlag { nullptr };
std::atomic<void (*) (int)> stopSignalNote { nullptr };

#if ! defined(_WIN32)
extern "C" void onStopSignal (int signalNumber)
{
    // The note may change errno, for instance by a failed write, while the interrupted code has
    // yet to read its own.
    const auto savedErrno = errno;
    if (auto* flag = stopFlag.load())
        flag->store (true);

    if (auto* note = stopSignalNote.load())
        note (signalNumber);

    errno = savedErrno;
}
#endif

} // namespace

void ensureStandardStreamsOpen()
{
#if ! defined(_WIN32)
    // Upwards, so that the lowest gap is filled first: with 0 and 2 closed, the first open gives 0
    // and the next gives 2.
    for (int fd = 0; fd <= 2; ++fd)
    {
        if (::fcntl (fd, F_GETFD) != -1 || errno != EBADF)
            continue;

        // open() takes the lowest free descriptor: this one.
        const auto opened = ::open ("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);

        if (opened >= 0 && opened != fd)
            ::close (opened);
    }
#endif
}

void ignoreBrokenPipes()
{
#if ! defined(_WIN32)
    std::signal (SIGPIPE, SIG_IGN);
#endif
}

void holdStopSignals (std::atomic<bool>& stopRequested, void (*noteSignal) (int))
{
    // Set before the handler is installed, so that the first signal already finds them. Only the
    // flag's address is kept: it must live as long as signals can arrive.
    stopFlag = &stopRequested;
    stopSignalNote = noteSignal;

#if ! defined(_WIN32)
    // Without SA_RESETHAND, so that every further signal is held too, and without SA_RESTART, so
    // that a confirmation being read gives way to it.
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset (&action.sa_mask);

    for (const auto signalNumber : kStopSignals)
        sigaction (signalNumber, &action, nullptr);
#endif
}

ScopedStopSignalsBlocked::ScopedStopSignalsBlocked()
{
#if ! defined(_WIN32)
    sigset_t blocked;
    sigemptyset (&blocked);

    for (const auto signalNumber : kStopSignals)
        sigaddset (&blocked, signalNumber);

    pthread_sigmask (SIG_BLOCK, &blocked, &savedMask);
#endif
}

ScopedStopSignalsBlocked::~ScopedStopSignalsBlocked()
{
#if ! defined(_WIN32)
    // Puts back the saved mask rather than unblocking, so that an inner scope leaves an outer
    // one's signals blocked.
    pthread_sigmask (SIG_SETMASK, &savedMask, nullptr);
#endif
}

} // namespace zentor
