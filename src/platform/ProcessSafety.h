#pragma once

#include <atomic>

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

} // namespace zentor
