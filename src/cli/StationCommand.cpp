#include "Commands.h"
#include "ControllerSearch.h"
#include "HubSockets.h"
#include "PortWait.h"
#include "RunGuards.h"
#include "StationReport.h"
#include "StationUnit.h"
#include "UnitUpgrade.h"

#include "../device/SafetyWarning.h"
#include "../device/UpgradeSafety.h"
#include "../upgrade/BootloaderUnits.h"
#include "../upgrade/Journal.h"
#include "../upgrade/SafeText.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace zentor
{
namespace
{

/** A failure's text on the unit's one line, ended as a sentence. */
juce::String oneLine (const juce::String& text)
{
    auto line = displaySafe (text.replace ("\r\n", " ").replace ("\n", " ").trim());
    return line.endsWithChar ('.') || line.endsWithChar ('!') ? line : line + ".";
}

/** What is plugged in while the station waits: the ports of TarvexK7 units in normal mode and of
    units in their boot-loaders. */
struct Plugged
{
    int normal = 0;
    int bootloaders = 0;

    /** Whether every such port is listed as an input and as an output: a unit being plugged in
        may show one before the other. */
    bool complete = true;

    int total() const noexcept { return normal + bootloaders; }
};

Plugged readPlugged (MidiPorts& ports)
{
    Plugged plugged;
    const auto inputs = ports.getInputNames();
    const auto outputs = ports.getOutputNames();

    for (const auto& name : outputs)
        if (classifyPort (name) == PortKind::tarvexK7)
            ++plugged.normal;

    for (const auto* names : { &inputs, &outputs })
        for (const auto& name : *names)
            if (classifyPort (name) != PortKind::other && ! (inputs.contains (name) && outputs.contains (name)))
                plugged.complete = false;

    plugged.bootloaders = countBootloaderUnits (ports);
    return plugged;
}

/** How long a unit being plugged in may take to list all its ports. */
constexpr int kArrivalSettleMs = 2000;

/** After a failure the unit may be restarting (its ports gone for a moment): it counts as unplugged
    only once no port has shown for this long. */
constexpr int kGoneAfterFailureMs = 5000;

enum class UnitResult
{
    upgraded,
    failed,
    skipped
};

const char* resultKey (UnitResult result) noexcept
{
    switch (result)
    {
        case UnitResult::upgraded: return "upgraded";
        case UnitResult::failed: return "failed";
        case UnitResult::skipped: return "skipped";
    }

    return "failed";
}

/** Upgrades unit after unit: the image is had and checked once, the upgrade confirmed once, and the
    machine-wide upgrade lock held from the first unit to the end (taken and let go by the main
    thread alone). One unit at a time: each is upgraded as `upgrade` upgrades one, and must be
    unplugged before the next is taken. Or, with --parallel, every unit that arrives in a socket of
    a hub at once, each on a thread of its own (see serveInParallel). */
class Station final
{
public:
    Station (const StationOptions& optionsToUse, CliEnvironment& envToUse, Console& consoleToUse)
        : options (optionsToUse),
          env (envToUse),
          console (consoleToUse)
    {
    }

    ExitCode run()
    {
        startMs = env.clock.now();

        if (auto ready = prepare(); ! ready.wasOk())
        {
            env.lock.release();
            console.fail (ready.message);
            stopped = ready.code == ExitCode::interrupted;
            return summarise (ready);
        }

        if (options.parallel)
        {
            console.say ("Station ready: plug TarvexK7 units into the hub, as many at once as it has sockets, and unplug "
                         "each when its line says so. Ctrl+C ends the station once the units in progress are done.");
            serveInParallel();
        }
        else
        {
            console.say ("Station ready: plug in one TarvexK7 at a time, and unplug each when its line says so. "
                         "Ctrl+C ends the station once the unit in progress is done.");
            serve();
        }

        env.lock.release();
        return summarise (Outcome::ok());
    }

private:
    Outcome prepare()
    {
        // Once for the whole station, on the error stream, never hidden by --quiet.
        console.warn (safetyWarningText() + "\n");

        if (options.parallel)
            console.warn (hubRequirementsText() + "\n");

        // What the person gave is checked before the system: the same file is refused the same way
        // on every computer.
        const auto localImage = isLocalImage (options.image);

        if (! localImage)
            if (const auto system = env.midi.checkMidiSystem(); system.failed())
                return Outcome::fail (ExitCode::noMidiSystem, system.getErrorMessage());

        if (auto loaded = loadImage (options.image, env, console, image); ! loaded.wasOk())
        {
            if (image.problem.has_value())
                console.detail (Journal::downloadFailedLine (Journal::catalogueImage (image.name, image.version, image.address), *image.problem));

            return loaded;
        }

        stationImage.name = image.address.isNotEmpty() ? image.name + " " + image.version : image.file.getFileName();
        stationImage.sha256 = sha256Hex (image.bytes);
        console.say ("Image: " + displaySafe (image.address.isNotEmpty() ? image.address : image.file.getFullPathName()) + " ("
                     + juce::String (image.bytes.getSize()) + " bytes, SHA-256 " + stationImage.sha256 + ")");

        if (localImage)
            if (const auto system = env.midi.checkMidiSystem(); system.failed())
                return Outcome::fail (ExitCode::noMidiSystem, system.getErrorMessage());

        if (options.reportFile != juce::File())
        {
            // Now rather than after the first unit: a shop relies on the report.
            juce::String whyNot;
            report = StationReport::open (options.reportFile, whyNot);

            if (report == nullptr)
                return Outcome::fail (ExitCode::failure, displaySafe (whyNot) + "\n" + kNothingSent);
        }

        if (auto confirmed = confirm(); ! confirmed.wasOk())
            return confirmed;

        if (env.interrupted)
            return interruptedWithNothingSent();

        return takeUpgradeLock (env);
    }

    Outcome confirm()
    {
        if (options.parallel)
            return askToGoOn (env, console, options.confirmed,
                              "Is the hub set up as above, and upgrade every TarvexK7 plugged into it from now on, several at once? "
                              "Type \"yes\" to go on: ",
                              "Station not started");

        return askToGoOn (env, console, options.confirmed, "Upgrade every TarvexK7 plugged in from now on? Type \"yes\" to go on: ", "Station not started");
    }

    /** Only units plugged in from now on are taken: one already there may have been upgraded by
        an earlier run. False when the station was stopped meanwhile. */
    bool awaitUnitsPluggedInBefore()
    {
        if (readPlugged (env.midi).total() == 0)
            return true;

        console.say ("Unplug the units that are plugged in now: the station takes units plugged in from now on.");

        if (awaitDeparture (false))
            return true;

        stopped = true;
        return false;
    }

    void serve()
    {
        if (! awaitUnitsPluggedInBefore())
            return;

        for (;;)
        {
            if (options.count > 0 && upgraded + failed >= options.count)
                return;

            if (env.interrupted)
            {
                stopped = true;
                return;
            }

            if (env.stationEvents.readyForUnit)
                env.stationEvents.readyForUnit (unitNumber + 1);

            Plugged plugged;

            if (waitForPorts (env, std::numeric_limits<int>::max(), true, [&]
                              { return (plugged = readPlugged (env.midi)).total() > 0; })
                != WaitEnd::arrived)
            {
                stopped = true;
                return;
            }

            ++unitNumber;
            arrivedAtMs = env.clock.now();
            waitForPorts (env, kArrivalSettleMs, false, [&]
                          { return (plugged = readPlugged (env.midi)).complete; });

            auto unitFailed = false;

            if (plugged.total() > 1)
                skip ({}, severalUnitsCode (plugged), "several units are plugged in: the station upgrades one at a time");
            else if (plugged.bootloaders == 1 && ! options.recover)
                skip (bootloaderOutputs (env.midi)[0], ExitCode::noController, "it is in its boot-loader (an interrupted upgrade): add --recover to flash such units");
            else
                unitFailed = ! attempt (plugged.bootloaders == 1);

            if (const auto now = readPlugged (env.midi); now.total() > 1)
            {
                ++unitNumber;
                arrivedAtMs = env.clock.now();
                skip ({}, severalUnitsCode (now), "a second unit was plugged in beside the one before: it was left alone");
            }

            if (reportProblem.isNotEmpty())
                return;

            if (! awaitDeparture (unitFailed))
            {
                stopped = true;
                return;
            }
        }
    }

    /** Every unit that arrives in a socket is upgraded at once, each on a thread of its own from its
        arrival to its return; this thread only watches the sockets, starts units and records them.
        A socket whose unit is done (upgraded, failed or skipped) is left alone until the unit is
        unplugged from it. A stop, a reached --count or a report that cannot be written takes no
        more units and ends once every unit in progress is done. */
    void serveInParallel()
    {
        if (! awaitUnitsPluggedInBefore())
            return;

        if (env.stationEvents.readyForUnit)
            env.stationEvents.readyForUnit (1);

        std::vector<std::unique_ptr<StationUnit>> inFlight;

        for (;;)
        {
            for (auto it = inFlight.begin(); it != inFlight.end();)
            {
                if (! (*it)->finished())
                {
                    ++it;
                    continue;
                }

                const auto& unit = **it;
                awaitingUnplug[unit.getArrival().socket] = { ! unit.getEnd().outcome.wasOk(), -1.0 };
                finishUnit (unit);
                it = inFlight.erase (it);
            }

            if (env.interrupted)
                stopped = true;

            const auto takingUnits = ! stopped && reportProblem.isEmpty() && (options.count <= 0 || unitsTaken < options.count);

            if (! takingUnits && inFlight.empty())
                return;

            const auto inputs = env.midi.getInputs();
            const auto outputs = env.midi.getOutputs();
            noteUnplugged (inputs, outputs);

            if (takingUnits)
                takeArrivals (inputs, outputs, inFlight);

            env.clock.runMessageLoop (env.deadlines.portPollMs, nullptr);
        }
    }

    /** Starts a unit for each socket that shows one, unless the socket is busy or waits to be emptied. */
    void takeArrivals (const MidiPortList& inputs, const MidiPortList& outputs, std::vector<std::unique_ptr<StationUnit>>& inFlight)
    {
        const auto now = env.clock.now();

        for (const auto& arrival : unitsBySocket (inputs, outputs))
        {
            if (awaitingUnplug.count (arrival.socket) > 0
                || std::any_of (inFlight.begin(), inFlight.end(), [&] (const auto& unit)
                                { return unit->getArrival().socket == arrival.socket; }))
                continue;

            // A unit being plugged in may list one port before the other.
            const auto firstSeen = arrivingSince.emplace (arrival.socket, now).first->second;

            if (! arrival.complete && now - firstSeen < kArrivalSettleMs)
                continue;

            arrivingSince.erase (arrival.socket);

            if (options.count > 0 && unitsTaken >= options.count)
                return;

            ++unitNumber;
            arrivedAtMs = firstSeen;

            if (arrival.kind == PortKind::bootloader && ! options.recover)
            {
                finishUnit ({ unitNumber, arrival.name, arrival.socket, firstSeen }, UnitResult::skipped,
                            Outcome::fail (ExitCode::noController, "it is in its boot-loader (an interrupted upgrade): add --recover to flash such units"));
                awaitingUnplug[arrival.socket] = { false, -1.0 };
                continue;
            }

            auto unit = std::make_unique<StationUnit> (env, stationImage,
                                                       StationUnit::Arrival { unitNumber, arrival.socket, arrival.kind == PortKind::bootloader, true, firstSeen });
            unit->startOnItsOwnThread();
            ++unitsTaken;
            inFlight.push_back (std::move (unit));
        }

        // Units that show no socket cannot be told apart nor followed: each is said once.
        for (const auto& port : unitPortsWithoutSocket (outputs))
        {
            if (! withoutSocketTold.insert (port.identifier).second)
                continue;

            ++unitNumber;
            finishUnit ({ unitNumber, port.name, {}, now }, UnitResult::skipped,
                        Outcome::fail (ExitCode::noController, "no USB socket can be told for it, and several units at once are told apart by their sockets: "
                                                               "upgrade it with the station without --parallel"));
        }
    }

    /** Sockets whose unit was taken out. After a failure the unit may be restarting (its ports gone
        for a moment): its socket counts as emptied only once nothing has shown there for a while. */
    void noteUnplugged (const MidiPortList& inputs, const MidiPortList& outputs)
    {
        const auto now = env.clock.now();

        for (auto it = awaitingUnplug.begin(); it != awaitingUnplug.end();)
        {
            auto& [socket, waiting] = *it;

            if (socketHoldsUnit (inputs, outputs, socket))
                waiting.goneSinceMs = -1.0;
            else if (waiting.goneSinceMs < 0.0)
                waiting.goneSinceMs = now;

            const auto emptied = waiting.goneSinceMs >= 0.0 && (! waiting.afterFailure || now - waiting.goneSinceMs >= kGoneAfterFailureMs);
            it = emptied ? awaitingUnplug.erase (it) : std::next (it);
        }

        // A unit that went before it had listed all its ports starts over when it comes again.
        for (auto it = arrivingSince.begin(); it != arrivingSince.end();)
            it = socketHoldsUnit (inputs, outputs, it->first) ? std::next (it) : arrivingSince.erase (it);

        // A port without a socket that went may be plugged in again: it is said again then.
        for (auto it = withoutSocketTold.begin(); it != withoutSocketTold.end();)
        {
            const auto listed = std::any_of (outputs.begin(), outputs.end(), [&] (const MidiPortInfo& port)
                                             { return port.identifier == *it; });
            it = listed ? std::next (it) : withoutSocketTold.erase (it);
        }
    }

    static ExitCode severalUnitsCode (const Plugged& plugged)
    {
        return plugged.bootloaders > 0 ? ExitCode::severalBootloaders : ExitCode::noController;
    }

    /** Upgrades the unit that arrived; false when it failed. */
    bool attempt (bool recover)
    {
        StationUnit unit (env, stationImage, { unitNumber, {}, recover, false, arrivedAtMs });
        unit.onFound = [this] (const juce::String& port)
        { showStart (port); };
        unit.upgrade();
        finishUnit (unit);
        return unit.getEnd().outcome.wasOk();
    }

    /** A unit's line, document and row once its attempt ended; its span (if it began one) ends
        only then, so that a console being closed waits for its row. */
    void finishUnit (const StationUnit& unit)
    {
        const auto& end = unit.getEnd();

        if (end.warnings.isNotEmpty())
            console.warn (end.warnings);

        const auto result = end.outcome.wasOk() ? UnitResult::upgraded : UnitResult::failed;
        finishUnit ({ unit.getArrival().number, end.port, end.socket, unit.getArrival().arrivedAtMs }, result, end.outcome, end.log, end.afterword);

        if (unit.beganSpan())
            env.span.end();
    }

    /** Which unit a line is about: its number, the port it was taken by, and its socket. */
    struct UnitLabel
    {
        int number = 0;
        juce::String port;
        juce::String socket;
        double arrivedAtMs = 0.0;
    };

    /** A unit left alone, with the exit code `upgrade` would have given for it. */
    void skip (const juce::String& port, ExitCode code, const juce::String& why)
    {
        showStart (port);
        finishUnit ({ unitNumber, port, {}, arrivedAtMs }, UnitResult::skipped, Outcome::fail (code, why));
    }

    /** On a terminal the unit's line shows while it is upgraded, and is then rewritten with its result. */
    void showStart (const juce::String& port)
    {
        if (! env.outputIsTerminal || console.isJson() || console.getOptions().quiet)
            return;

        pendingLine = labelText ({ unitNumber, port, {}, 0.0 }) + ": upgrading...";
        env.out << pendingLine;
        env.out.flush();
    }

    static juce::String labelText (const UnitLabel& unit)
    {
        return "Unit " + juce::String (unit.number) + (unit.port.isNotEmpty() ? " on " + quoted (unit.port) : juce::String())
            + (unit.socket.isNotEmpty() ? " (" + displaySafe (socketText (unit.socket)) + ")" : juce::String());
    }

    /** The unit's line, JSON document and report row; a failed unit's line names its log. */
    void finishUnit (const UnitLabel& unit, UnitResult result, const Outcome& outcome, const juce::File& logFile = {},
                     const juce::String& afterword = {})
    {
        const auto namedLog = result == UnitResult::failed && logFile != juce::File() ? logFile : juce::File();
        const auto seconds = (env.clock.now() - unit.arrivedAtMs) / 1000.0;
        const auto code = outcome.code;
        juce::String line = labelText (unit) + ": " + resultKey (result);

        if (result == UnitResult::upgraded)
            line << " in " << juce::String (seconds, 1) << " s. Unplug it.";
        else if (result == UnitResult::failed)
            line << " in " << juce::String (seconds, 1) << " s, exit code " << toInt (code) << ": " << oneLine (outcome.message) << " Unplug it.";
        else
            line << ": " << oneLine (outcome.message) << " Unplug it.";

        if (afterword.isNotEmpty())
            line << " " << afterword;

        if (namedLog != juce::File())
            line << " Log: " << displaySafe (namedLog.getFullPathName());

        if (pendingLine.isNotEmpty())
        {
            env.out << "\r" << juce::String::repeatedString (" ", pendingLine.length()) << "\r";
            pendingLine.clear();
        }

        // The station's result, line by line: on standard output, kept under --quiet.
        console.result (line);

        ResultDocument document ("station");
        document.set ("event", "unit");
        document.set ("unit", unit.number);
        document.set ("port", unit.port.isNotEmpty() ? portObject (unit.port, unit.socket) : juce::var());
        document.set ("result", resultKey (result));
        document.set ("seconds", seconds);
        document.set ("log", namedLog != juce::File() ? juce::var (namedLog.getFullPathName()) : juce::var());
        console.printJson (document.finish (code, result == UnitResult::upgraded ? juce::String() : outcome.message));

        switch (result)
        {
            case UnitResult::upgraded: ++upgraded; break;
            case UnitResult::failed: ++failed; break;
            case UnitResult::skipped: ++skipped; break;
        }

        if (report != nullptr && result != UnitResult::skipped)
        {
            const auto written = report->append ({ utcTimestamp (env.clock.wallTime()), juce::String (unit.number), unit.port, stationImage.name, stationImage.sha256,
                                                   resultKey (result), result == UnitResult::failed ? outcome.message : juce::String(), juce::String (seconds, 3),
                                                   socketText (unit.socket) });

            if (written.failed())
            {
                reportProblem = written.getErrorMessage();
                console.fail (displaySafe (reportProblem) + (options.parallel ? ": the station takes no more units." : ": the station stops after this unit."));
            }
        }

        if (env.stationEvents.unplugAsked)
            env.stationEvents.unplugAsked (unit.number);
    }

    /** Until nothing is plugged in: the unit unplugged, and any unit beside it too. After a
        failure, a unit that only restarts is not taken for one unplugged. False when stopped. */
    bool awaitDeparture (bool afterFailure)
    {
        for (;;)
        {
            const auto end = waitForPorts (env, std::numeric_limits<int>::max(), true, [this]
                                           { return readPlugged (env.midi).total() == 0; });

            if (end == WaitEnd::interrupted)
                return false;

            if (end != WaitEnd::arrived)
                continue;

            if (! afterFailure)
                return true;

            const auto back = waitForPorts (env, kGoneAfterFailureMs, true, [this]
                                            { return readPlugged (env.midi).total() > 0; });

            if (back == WaitEnd::timedOut)
                return true;

            if (back == WaitEnd::interrupted)
                return false;
        }
    }

    /** The last line, and the summary document with every field; `unserved` is why the station
        ended before its first unit, if it did. */
    ExitCode summarise (const Outcome& unserved)
    {
        const auto seconds = (env.clock.now() - startMs) / 1000.0;
        // A report that could not be written outweighs the rest: the shop's record is incomplete.
        auto code = reportProblem.isNotEmpty() ? ExitCode::failure : (failed > 0 ? ExitCode::stationFailures : (stopped ? ExitCode::interrupted : ExitCode::success));

        juce::String text;
        text << "Station ended" << (stopped ? " (stopped)" : "") << ": " << upgraded << " upgraded, " << failed << " failed, " << skipped
             << " skipped, in " << juce::String (seconds, 1) << " s.";

        if (! unserved.wasOk())
        {
            code = unserved.code;
            text = unserved.message;
        }
        else
        {
            console.say (text);

            if (report != nullptr)
                console.say ("Report: " + displaySafe (report->getFile().getFullPathName()));
        }

        ResultDocument document ("station");
        document.set ("event", "summary");
        document.set ("upgraded", upgraded);
        document.set ("failed", failed);
        document.set ("skipped", skipped);
        document.set ("stopped", stopped);
        document.set ("seconds", seconds);

        // Once the image was had.
        if (stationImage.sha256.isNotEmpty())
        {
            document.set ("sha256", stationImage.sha256);
            document.set ("report", report != nullptr ? juce::var (report->getFile().getFullPathName()) : juce::var());
        }

        if (reportProblem.isNotEmpty())
            document.set ("reportError", reportProblem);

        console.printJson (document.finish (code, code == ExitCode::success ? juce::String() : text));
        return code;
    }

    const StationOptions& options;
    CliEnvironment& env;
    Console& console;

    StationImage stationImage;
    FirmwareImage& image { stationImage.image };
    std::unique_ptr<StationReport> report;

    double startMs = 0.0;
    double arrivedAtMs = 0.0;
    int unitNumber = 0;
    int unitsTaken = 0; // a parallel station's units started
    int upgraded = 0;
    int failed = 0;
    int skipped = 0;
    bool stopped = false;
    juce::String reportProblem; // why the report could not be written; empty while it could
    juce::String pendingLine;

    /** A parallel station's sockets whose unit is done, until it is unplugged. */
    struct AwaitedUnplug
    {
        bool afterFailure = false;
        double goneSinceMs = -1.0; // when nothing showed there any more (-1: something still does)
    };

    std::map<juce::String, AwaitedUnplug> awaitingUnplug;
    std::map<juce::String, double> arrivingSince; // sockets whose unit is still listing its ports
    std::set<juce::String> withoutSocketTold;     // identifiers of unit ports without a socket, said once

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Station)
};

} // namespace

ExitCode runStation (const StationOptions& options, CliEnvironment& env, Console& console)
{
    Station station (options, env, console);
    return station.run();
}

} // namespace zentor
