#pragma once

#include "../device/UpgradeSafety.h"
#include "../platform/Clock.h"
#include "../platform/MidiPorts.h"
#include "../platform/UpgradeLock.h"
#include "../upgrade/ReturnWatch.h"
#include "../upgrade/UpgradeServices.h"
#include "UpgradeSpan.h"

#include <atomic>
#include <functional>

namespace zentor
{

/** How long the command line waits for the controller's ports to change. Deadlines, not pauses:
    each wait ends as soon as the port it waits for is listed. */
struct CliDeadlines
{
    /** From the enter-upgrade-mode message to the boot-loader's port being listed. */
    int bootloaderMs = kBootloaderArrivalMs;

    /** From the session's end to the controller's port being listed again in normal mode. */
    int returnMs = kUnitReturnMs;

    /** How often the port lists are read while waiting. */
    int portPollMs = 5;

    /** A catalogue image's download. */
    int downloadMs = 120000;
};

/** Everything the command line reaches outside itself, so that tests can run it in-process over
    virtual ports and memory streams. */
struct CliEnvironment
{
    CliEnvironment (MidiPorts& midiToUse, Clock& clockToUse, UpgradeLock& lockToUse, juce::String serverBaseUrlToUse,
                    juce::OutputStream& outToUse, juce::OutputStream& errToUse, juce::InputStream& inputToUse,
                    const std::atomic<bool>& interruptedFlag)
        : midi (midiToUse),
          clock (clockToUse),
          lock (lockToUse),
          serverBaseUrl (std::move (serverBaseUrlToUse)),
          out (outToUse),
          err (errToUse),
          input (inputToUse),
          interrupted (interruptedFlag)
    {
    }

    /** A unit's own environment, for a unit of a parallel station on its own thread: the
        station's ports, clock, lock, stop flag, upgrade span, log folder and deadlines, but its own
        output and error streams, which the station's main thread alone passes on. */
    CliEnvironment (const CliEnvironment& station, juce::OutputStream& outToUse, juce::OutputStream& errToUse)
        : midi (station.midi),
          clock (station.clock),
          lock (station.lock),
          serverBaseUrl (station.serverBaseUrl),
          out (outToUse),
          err (errToUse),
          input (station.input),
          interrupted (station.interrupted),
          span (station.span),
          logFolder (station.logFolder),
          deadlines (station.deadlines)
    {
    }

    UpgradeServices services() const { return { midi, clock, lock, logFolder }; }

    MidiPorts& midi;
    Clock& clock;

    /** The machine-wide upgrade lock, shared with the window and every other command line. */
    UpgradeLock& lock;
    juce::String serverBaseUrl;

    juce::OutputStream& out;
    juce::OutputStream& err;
    juce::InputStream& input; // the answer to the confirmation

    bool outputIsTerminal = false;
    bool inputIsTerminal = false;

    /** Set when the user or the system asked to stop (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT, the
        console's Ctrl+Break or close); it stops a run before its upgrade span, never inside it. */
    const std::atomic<bool>& interrupted;

private:
    UpgradeSpan ownSpan;

public:
    /** Whether the run is inside its upgrade span now (a unit's environment shares its station's). */
    UpgradeSpan& span { ownSpan };

    /** Where each upgrade's log goes (none when empty). */
    juce::File logFolder;

    /** Whether the person was told that a log could not be written (they are told once a run). */
    std::atomic<bool> logProblemTold { false };

    CliDeadlines deadlines;

    /** What a station tells its operator, as events as well as words: the demo and the tests play
        the operator with them. Empty for a person. */
    struct StationEvents
    {
        std::function<void (int unitNumber)> readyForUnit; // waiting for unit N to be plugged in
        std::function<void (int unitNumber)> unplugAsked;  // unit N is done: unplug it
    };

    StationEvents stationEvents;
};

} // namespace zentor
