#include "StationUnit.h"
#include "Console.h"
#include "ControllerSearch.h"
#include "HubSockets.h"
#include "PortWait.h"
#include "ProgressDisplay.h"
#include "UnitUpgrade.h"

#include "../upgrade/Journal.h"
#include "../upgrade/SafeText.h"

namespace zentor
{
namespace
{

/** How long a unit that was sent its reset frame may take to leave the port lists. */
constexpr int kResetDepartureMs = 3000;

bool anyUnitPortListed (MidiPorts& ports, const juce::String& socket)
{
    return socketHoldsUnit (ports.getInputs(), ports.getOutputs(), socket);
}

} // namespace

StationUnit::StationUnit (CliEnvironment& stationEnvToUse, const StationImage& imageToUse, Arrival arrivalToUse)
    : stationEnv (stationEnvToUse),
      image (imageToUse),
      arrival (std::move (arrivalToUse)),
      ownEnv (arrival.parallel ? std::make_unique<CliEnvironment> (stationEnv, unitOut, unitErr) : nullptr),
      env (ownEnv != nullptr ? *ownEnv : stationEnv)
{
}

StationUnit::~StationUnit()
{
    if (thread.joinable())
        thread.join();
}

void StationUnit::startOnItsOwnThread()
{
    thread = std::thread ([this]
                          { upgrade(); });
}

void StationUnit::upgrade()
{
    const auto log = UpgradeLog::inFolder (env.logFolder, "command line station");
    log->note ("station unit " + juce::String (arrival.number) + (arrival.recover ? ", in its boot-loader: recovery" : "")
               + (arrival.parallel ? ", upgraded beside other units, in USB socket " + quoted (arrival.socket) : juce::String()));
    log->note ("image: " + (image.image.address.isNotEmpty() ? displaySafe (image.name) : quoted (UpgradeLog::nameOnly (image.image.file))) + ", SHA-256 " + image.sha256);
    Journal journal (log.get());
    journal.portLists (env.midi);

    // What a unit's upgrade says goes nowhere: the station says one line per unit.
    Console console (env, { false, true, false });
    juce::MemoryOutputStream unseen;
    ProgressDisplay display (unseen, false, env.clock);
    display.setLog (log.get());

    UnitUpgrade::Target target;
    target.recover = arrival.recover;
    target.stopBeforeFlash = false;
    target.callerEndsSpan = true;
    target.resetOwnSocketOnly = arrival.parallel;

    // A unit of a parallel station is the one in its socket, whatever else is listed.
    const auto requested = arrival.socket.isNotEmpty() ? "usb:" + arrival.socket : juce::String();
    Outcome found;

    if (arrival.recover)
    {
        found = findRecoveryPort (env.midi, requested, target.bootloaderPort, target.socket);
        target.bootloaderListedAtMs = arrival.arrivedAtMs;
    }
    else
    {
        found = findController (env.midi, requested, target.controllerPort, target.socket);
    }

    end.port = arrival.recover ? target.bootloaderPort : target.controllerPort;
    end.socket = target.socket.isNotEmpty() ? target.socket : arrival.socket;
    end.outcome = found;

    if (onFound != nullptr)
        onFound (end.port);

    if (found.wasOk())
    {
        if (arrival.recover)
            journal.bootloaderChosen (end.port);
        else
            journal.controllerChosen (end.port, false);

        UnitUpgrade unit (env, console, display, *log, target);
        end.outcome = unit.run (image.image);
        end.restarting = ! end.outcome.wasOk() && unit.wasResetAtEnd();
        end.afterword = unit.getAfterword();
        spanBegun = unit.beganSpan();
        journal.unitState (unit.getUnitState());
    }

    if (end.outcome.wasOk())
        journal.upgraded();
    else
        journal.failed (end.outcome.message, toInt (end.outcome.code));

    // The MIDI system's messages are the station's, not one unit's: one unit beside others
    // leaves them to the station.
    if (! arrival.parallel)
        journal.systemMessages (env.midi.takeSystemMessages());

    if (end.restarting)
        awaitUnitAfterReset();

    end.log = log->getFile();
    end.warnings = unitErr.toString();
    done = true;
}

/** A failed unit was reset on the way out and is restarting: it is waited for, gone and back,
    so that its return is not taken for the arrival of the next unit. */
void StationUnit::awaitUnitAfterReset()
{
    if (waitForPorts (env, kResetDepartureMs, false, [this]
                      { return ! anyUnitPortListed (env.midi, arrival.socket); })
        == WaitEnd::arrived)
        waitForPorts (env, env.deadlines.returnMs, false, [this]
                      { return anyUnitPortListed (env.midi, arrival.socket); });
}

} // namespace zentor
