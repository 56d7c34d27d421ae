#pragma once

#include "CliEnvironment.h"
#include "ExitCodes.h"
#include "ImageSource.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace zentor
{

/** The image a station flashes into every unit, had and checked once. */
struct StationImage
{
    FirmwareImage image;
    juce::String name;   // for the report: the catalogue's name and version, or the file's name
    juce::String sha256; // 64 lowercase hex digits
};

/** How a unit's attempt ended. */
struct StationUnitEnd
{
    Outcome outcome;
    juce::String port;       // the port it was taken by (its normal port, or its boot-loader's)
    juce::String socket;     // the USB socket it sits in (empty: none can be told)
    juce::File log;          // its log
    juce::String afterword;  // what the unit's line adds after a failure
    juce::String warnings;   // what the upgrade said on its error stream, for the station to pass on
    bool restarting = false; // a failed unit was reset at the end and restarts
};

/** One unit of a station, from its arrival (it was found by its port, or its socket) to its
    return: its log, its upgrade as `upgrade` does it, and its reset at the end. The sequential
    station runs it on its own main thread; the parallel one runs each unit on a thread of its own,
    in an environment of its own whose streams only this unit writes. */
class StationUnit final
{
public:
    struct Arrival
    {
        int number = 0;
        juce::String socket;    // the unit's socket; empty: the only unit plugged in
        bool recover = false;   // it came in its boot-loader
        bool parallel = false;  // other units are upgraded beside it
        double arrivedAtMs = 0; // on the clock's now()
    };

    StationUnit (CliEnvironment& stationEnv, const StationImage& image, Arrival arrival);
    ~StationUnit();

    /** Upgrades the unit on the calling thread. */
    void upgrade();

    /** Called on the unit's thread once its port is found, before anything is sent to it. */
    std::function<void (const juce::String& port)> onFound;

    /** Upgrades the unit on a thread of its own; finished() tells when it is done. */
    void startOnItsOwnThread();
    bool finished() const noexcept { return done.load(); }

    /** Once finished (or after upgrade() returned). */
    const StationUnitEnd& getEnd() const noexcept { return end; }
    const Arrival& getArrival() const noexcept { return arrival; }

    /** Whether the unit began an upgrade span, which the station ends once it has recorded it. */
    bool beganSpan() const noexcept { return spanBegun; }

private:
    void awaitUnitAfterReset();

    CliEnvironment& stationEnv;
    const StationImage& image;
    const Arrival arrival;

    juce::MemoryOutputStream unitOut;
    juce::MemoryOutputStream unitErr;
    std::unique_ptr<CliEnvironment> ownEnv; // a parallel unit's environment
    CliEnvironment& env;

    StationUnitEnd end;
    bool spanBegun = false;
    std::atomic<bool> done { false };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StationUnit)
};

} // namespace zentor
