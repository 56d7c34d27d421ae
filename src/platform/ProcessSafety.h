#pragma once

#include <atomic>

#if ! defined(_WIN32)
#include <csignal>
#endif

namespace zentor
{

/** Opens /dev/null on whichever of the descriptors 0, 1 and 2 a program was started without, so
    that nothing it opens later (a MIDI device, a lock file) becomes its standard input, output or
    error. Call it first thing in main. Nothing to do on Windows. */
void ensureStandardStreamsOpen();

/** A write to a pipe whose reader has gone fails with an error instead of ending the program. */
void ignoreBrokenPipes();

/** The signals with which a person or the system asks a program to stop: SIGINT (Ctrl+C), SIGTERM,
    SIGHUP (the terminal or ssh session closed) and SIGQUIT (Ctrl+\\). From the call on, each of them,
    however often it comes, only sets `stopRequested` and calls `noteSignal` if given (in the signal
    handler: it may do only what a handler may, such as write to a descriptor); the program goes
    on and decides what to do. Nothing on Windows, where the console and the window have means of
    their own. */
void holdStopSignals (std::atomic<bool>& stopRequested, void (*noteSignal) (int signalNumber) = nullptr);

/** While it lives, the stop signals are blocked in the calling thread, and so in every thread that
    thread starts meanwhile (a new thread takes its creator's mask). A thread that waits on the
    network is started so: the web client takes a signal that cuts its wait short for a lasting
    error and spins on it. The signals then go to a thread that does not block them, the main
    thread, whose handler notes them. Nothing on Windows. */
class ScopedStopSignalsBlocked final
{
public:
    ScopedStopSignalsBlocked();
    ~ScopedStopSignalsBlocked();

    ScopedStopSignalsBlocked (const ScopedStopSignalsBlocked&) = delete;
    ScopedStopSignalsBlocked& operator= (const ScopedStopSignalsBlocked&) = delete;

private:
#if ! defined(_WIN32)
    sigset_t savedMask {};
#endif
};

} // namespace zentor
