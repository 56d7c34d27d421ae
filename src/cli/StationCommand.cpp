#include "Commands.h"
#include "ControllerSearch.h"
#include "PortWait.h"
#include "RunGuards.h"
#include "StationReport.h"
#include "UnitUpgrade.h"

#include "../device/SafetyWarning.h"
#include "../device/UpgradeSafety.h"
#include "../upgrade/BootloaderUnits.h"
#include "../upgrade/Journal.h"
#include "../upgrade/SafeText.h"

#include <limits>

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

/** How long a unit that was sent its reset frame may take to leave the port lists. */
constexpr int kResetDepartureMs = 3000;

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
    machine-wide upgrade lock held from the first unit to the end. One unit at a time: each is
    upgraded as `upgrade` upgrades one, and must be unplugged before the next is taken. */
class Station final
{
public:
    Station (const StationOptions& optionsToUse, CliEnvironment& envToUse, Console& consoleToUse)
        : options (optionsToUse),
          env (envToUse),
          console (consoleToUse),
          unitConsole (env, { console.isJson(), true, false })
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

        console.say ("Station ready: plug in one TarvexK7 at a time, and unplug each when its line says so. "
                     "Ctrl+C ends the station once the unit in progress is done.");
        serve();
        env.lock.release();
        return summarise (Outcome::ok());
    }

private:
    Outcome prepare()
    {
        // Once for the whole station, on the error stream, never hidden by --quiet.
        console.warn (safetyWarningText() + "\n");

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

        imageName = image.address.isNotEmpty() ? image.name + " " + image.version : image.file.getFileName();
        imageSha256 = sha256Hex (image.bytes);
        console.say ("Image: " + displaySafe (image.address.isNotEmpty() ? image.address : image.file.getFullPathName()) + " ("
                     + juce::String (image.bytes.getSize()) + " bytes, SHA-256 " + imageSha256 + ")");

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
        return askToGoOn (env, console, options.confirmed, "Upgrade every TarvexK7 plugged in from now on? Type \"yes\" to go on: ", "Station not started");
    }

    void serve()
    {
        // Only units plugged in from now on are taken: one already there may have been upgraded by
        // an earlier run.
        if (readPlugged (env.midi).total() > 0)
        {
            console.say ("Unplug the units that are plugged in now: the station takes units plugged in from now on.");

            if (! awaitDeparture (false))
            {
                stopped = true;
                return;
            }
        }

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

    static ExitCode severalUnitsCode (const Plugged& plugged)
    {
        return plugged.bootloaders > 0 ? ExitCode::severalBootloaders : ExitCode::noController;
    }

    /** Upgrades the unit that arrived; false when it failed. */
    bool attempt (bool recover)
    {
        const auto log = UpgradeLog::inFolder (env.logFolder, "command line station");
        log->note ("station unit " + juce::String (unitNumber) + (recover ? ", in its boot-loader: recovery" : ""));
        log->note ("image: " + (image.address.isNotEmpty() ? displaySafe (imageName) : quoted (UpgradeLog::nameOnly (image.file))) + ", SHA-256 " + imageSha256);
        Journal journal (log.get());
        journal.portLists (env.midi);

        juce::MemoryOutputStream unseen;
        ProgressDisplay display (unseen, false, env.clock);
        display.setLog (log.get());

        UnitUpgrade::Target target;
        target.recover = recover;
        target.stopBeforeFlash = false;
        target.callerEndsSpan = true;
        Outcome found;

        if (recover)
        {
            found = findRecoveryPort (env.midi, {}, target.bootloaderPort, target.socket);
            target.bootloaderListedAtMs = arrivedAtMs;
        }
        else
        {
            found = findController (env.midi, {}, target.controllerPort, target.socket);
        }

        const auto port = recover ? target.bootloaderPort : target.controllerPort;
        showStart (port);

        auto outcome = found;
        auto restarting = false;
        juce::String afterword;

        if (found.wasOk())
        {
            if (recover)
                journal.bootloaderChosen (port);
            else
                journal.controllerChosen (port, false);

            UnitUpgrade unit (env, unitConsole, display, *log, target);
            outcome = unit.run (image);
            restarting = ! outcome.wasOk() && unit.wasResetAtEnd();
            afterword = unit.getAfterword();
            journal.unitState (unit.getUnitState());
        }

        if (outcome.wasOk())
            journal.upgraded();
        else
            journal.failed (outcome.message, toInt (outcome.code));

        journal.systemMessages (env.midi.takeSystemMessages());

        if (restarting)
            awaitUnitAfterReset();

        finishUnit (port, outcome.wasOk() ? UnitResult::upgraded : UnitResult::failed, outcome, log->getFile(), afterword);

        // Held until the unit's row is on the disk: a console being closed waits for it.
        env.span.end();
        return outcome.wasOk();
    }

    /** A unit left alone, with the exit code `upgrade` would have given for it. */
    void skip (const juce::String& port, ExitCode code, const juce::String& why)
    {
        showStart (port);
        finishUnit (port, UnitResult::skipped, Outcome::fail (code, why));
    }

    /** On a terminal the unit's line shows while it is upgraded, and is then rewritten with its result. */
    void showStart (const juce::String& port)
    {
        if (! env.outputIsTerminal || console.isJson() || console.getOptions().quiet)
            return;

        pendingLine = unitLabel (port) + ": upgrading...";
        env.out << pendingLine;
        env.out.flush();
    }

    juce::String unitLabel (const juce::String& port) const
    {
        return "Unit " + juce::String (unitNumber) + (port.isNotEmpty() ? " on " + quoted (port) : juce::String());
    }

    /** The unit's line, JSON document and report row; a failed unit's line names its log. */
    void finishUnit (const juce::String& port, UnitResult result, const Outcome& outcome, const juce::File& logFile = {},
                     const juce::String& afterword = {})
    {
        const auto namedLog = result == UnitResult::failed && logFile != juce::File() ? logFile : juce::File();
        const auto seconds = (env.clock.now() - arrivedAtMs) / 1000.0;
        const auto code = outcome.code;
        juce::String line = unitLabel (port) + ": " + resultKey (result);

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
        document.set ("unit", unitNumber);
        document.set ("port", port.isNotEmpty() ? portObject (port) : juce::var());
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
            const auto written = report->append ({ utcTimestamp (env.clock.wallTime()), juce::String (unitNumber), port, imageName, imageSha256,
                                                   resultKey (result), result == UnitResult::failed ? outcome.message : juce::String(), juce::String (seconds, 3) });

            if (written.failed())
            {
                reportProblem = written.getErrorMessage();
                console.fail (displaySafe (reportProblem) + ": the station stops after this unit.");
            }
        }

        if (env.stationEvents.unplugAsked)
            env.stationEvents.unplugAsked (unitNumber);
    }

    /** A failed unit was reset on the way out and is restarting: it is waited for, gone and back,
        so that its return is not taken for the arrival of the next unit. */
    void awaitUnitAfterReset()
    {
        if (waitForPorts (env, kResetDepartureMs, false, [this]
                          { return readPlugged (env.midi).total() == 0; })
            == WaitEnd::arrived)
            waitForPorts (env, env.deadlines.returnMs, false, [this]
                          { return readPlugged (env.midi).total() > 0; });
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
        if (imageSha256.isNotEmpty())
        {
            document.set ("sha256", imageSha256);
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

    /** What a unit's upgrade says goes nowhere: the station says one line per unit. */
    Console unitConsole;

    FirmwareImage image;
    juce::String imageName;
    juce::String imageSha256;
    std::unique_ptr<StationReport> report;

    double startMs = 0.0;
    double arrivedAtMs = 0.0;
    int unitNumber = 0;
    int upgraded = 0;
    int failed = 0;
    int skipped = 0;
    bool stopped = false;
    juce::String reportProblem; // why the report could not be written; empty while it could
    juce::String pendingLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Station)
};

} // namespace

ExitCode runStation (const StationOptions& options, CliEnvironment& env, Console& console)
{
    Station station (options, env, console);
    return station.run();
}

} // namespace zentor
