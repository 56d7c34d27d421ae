#include "UnitUpgrade.h"
#include "ControllerSearch.h"
#include "PortWait.h"

#include "../device/PortNames.h"
#include "../device/ProductId.h"
#include "../device/UpgradeSafety.h"
#include "../upgrade/BootloaderUnits.h"
#include "../upgrade/Journal.h"
#include "../upgrade/LeftoverReset.h"
#include "../upgrade/SafeText.h"
#include "../upgrade/UpgradeEngine.h"

#include <algorithm>
#include <cmath>

namespace zentor
{
namespace
{

juce::String seconds (int milliseconds)
{
    return juce::String (milliseconds / 1000.0, 1) + " s";
}

} // namespace

void keepLog (UpgradeLog& log, CliEnvironment& env, Console& console)
{
    log.keep (env.lock.isHeld());

    if (const auto problem = log.takeProblem(); problem.isNotEmpty() && ! env.logProblemTold.exchange (true))
        console.warn ("The log of this upgrade cannot be written (" + displaySafe (problem) + "); the upgrade goes on without it.\n");
}

Outcome bootloaderPortBusy (DeviceFailure failure, const juce::String& bootloaderPort, bool afterEnterMessage)
{
    auto message = juce::String (deviceFailureText (failure)) + "\nThe boot-loader's MIDI " + (failure == DeviceFailure::noMidiInput ? "input " : "output ")
        + quoted (bootloaderPort) + " cannot be opened: another program may hold it. " + kBusyPortHint;

    if (afterEnterMessage)
        message << "\nThe controller waits in its boot-loader: once the port is free, finish the upgrade with "
                   "tarvexk7-upgrade upgrade FILE.bin --recover, or restart it with tarvexk7-upgrade reset.";
    else
        message << " " << kNothingSent;

    return Outcome::fail (exitCodeFor (failure), message);
}

Outcome checkBootloaderPortsOpen (MidiPorts& ports, const juce::String& bootloaderPort, const juce::String& socket)
{
    struct Probe final : public juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    } probe;

    const auto input = openInputAt (ports, bootloaderPort, socket, probe);
    const auto output = openOutputAt (ports, bootloaderPort, socket);

    if (input != nullptr && output != nullptr)
        return Outcome::ok();

    return bootloaderPortBusy (input == nullptr ? DeviceFailure::noMidiInput : DeviceFailure::noMidiOutput, bootloaderPort, false);
}

void UnitUpgrade::Watch::uploadStageReached (UploadStage stage)
{
    // Other units' boot-loaders that show up while this one is flashed are counted, at each stage
    // (the last, the reset, before this unit restarts): they must not be taken for this unit
    // still being in its boot-loader.
    if (owner.returnWatch.has_value())
        owner.returnWatch->recountBeforeRestart();

    owner.display.uploadStageReached (stage);
}

void UnitUpgrade::Watch::uploadProgressed (int done, int total)
{
    owner.display.uploadProgressed (done, total);
}

UnitUpgrade::UnitUpgrade (CliEnvironment& envToUse, Console& consoleToUse, ProgressDisplay& displayToUse, UpgradeLog& logToUse, Target targetToUse)
    : env (envToUse),
      console (consoleToUse),
      display (displayToUse),
      log (logToUse),
      target (std::move (targetToUse)),
      unitSocket (target.socket),
      bootloaderListedAtMs (target.bootloaderListedAtMs)
{
}

Outcome UnitUpgrade::run (const FirmwareImage& image)
{
    auto outcome = upgrade (image);
    display.finishLine();
    return endSpan (outcome);
}

Outcome UnitUpgrade::upgrade (const FirmwareImage& image)
{
    // From here on nothing on the user's side stops the run half-way.
    env.span.begin();
    spanBegun = true;
    log.note ("the upgrade span begins: stops are held from here on");

    if (! target.recover)
        if (auto entered = enterBootloader(); ! entered.wasOk())
            return entered;

    if (auto ready = pauseBeforeFirstFrame(); ! ready.wasOk())
        return ready;

    if (target.stopBeforeFlash && env.interrupted)
    {
        // A unit that came in its boot-loader has no firmware to go back to: a reset would only
        // restart it into its boot-loader again. It is left as it came.
        if (target.recover)
        {
            engine->closePorts();
            spanEnd = SpanEnd::recoveryStoppedBeforeFlash;
            unitState = "in its boot-loader, as it came: nothing was sent";
            return Outcome::fail (exitCodeFor (RunFailure::interrupted), juce::String ("Interrupted before the flash started: nothing was sent. The controller is "
                                                                                       "still in its boot-loader: finish the upgrade with: ")
                                      + kRecoverCommand);
        }

        // Its ports go first, so that the reset at the end reaches it wherever a port opens once.
        engine->closePorts();
        spanEnd = SpanEnd::stoppedBeforeFlash;
        return Outcome::fail (exitCodeFor (RunFailure::interrupted), "Interrupted before the flash started.");
    }

    if (auto flashed = flash (image); ! flashed.wasOk())
        return flashed;

    return awaitReturn();
}

/** The boot-loader's port once it is listed as an input and an output: in the unit's socket, when
    it has one that can be told. */
juce::String UnitUpgrade::listedBootloaderPort() const
{
    if (unitSocket.isNotEmpty())
        return bootloaderAtSocket (env.midi, unitSocket);

    const auto inputs = env.midi.getInputNames();

    for (const auto& name : env.midi.getOutputNames())
        if (isUpgradePortName (name) && inputs.contains (name))
            return name;

    return {};
}

Outcome UnitUpgrade::enterBootloader()
{
    // Kept open while the controller restarts, as the Erase step keeps it.
    auto output = enterUpgradeMode (env.midi, target.controllerPort, unitSocket, kSupportedProductId, &log);

    if (output == nullptr)
        return Outcome::fail (ExitCode::noController, "The MIDI output " + quoted (target.controllerPort) + " cannot be opened: another program may hold it. " + kBusyPortHint + " " + kNothingSent);

    enterSentAtMs = env.clock.now();
    display.showStage (UpgradeStage::enterUpgradeMode);
    keepLog (log, env, console);
    unitState = "sent into its boot-loader";

    // Not cut short by a request to stop: the unit is on its way into its boot-loader, where it
    // must not be left; it is reset once it is there.
    display.showStage (UpgradeStage::awaitBootloader);
    const auto end = waitForPorts (env, env.deadlines.bootloaderMs, false,
                                   [this]
                                   { return (target.bootloaderPort = listedBootloaderPort()).isNotEmpty(); });
    output.reset();

    // clang-format off
    if (end != WaitEnd::arrived)
    {
        unitState = "unknown: its boot-loader's port did not appear";
        return Outcome::fail (exitCodeFor (RunFailure::noBootloader), juce::String (runFailureText (RunFailure::noBootloader)) + ": no \""
                                                          + juce::String (kUpgradePortName) + "\" port within "
                                                          + seconds (env.deadlines.bootloaderMs) + ". It may still come up in "
                                                          "firmware upgrade mode: if it shows that port, restart it with: "
                                                          "tarvexk7-upgrade reset");
    }
    // clang-format on

    bootloaderListedAtMs = env.clock.now();
    unitState = "in its boot-loader";
    log.note ("boot-loader appeared: " + quoted (target.bootloaderPort));
    return Outcome::ok();
}

/** As the window's Erase and Activate steps pause: a boot-loader that has just started may not
    listen yet. Then, with the ports as they are at the moment the session opens them, no guess
    about which unit they lead to, and no port that another program holds. */
Outcome UnitUpgrade::pauseBeforeFirstFrame()
{
    const auto now = env.clock.now();
    auto pauseMs = kBootloaderSettlePauseMs - (now - bootloaderListedAtMs);

    if (! target.recover)
        pauseMs = juce::jmax (pauseMs, kRestartPauseMs - (now - enterSentAtMs));

    if (pauseMs > 0.0)
        env.clock.runMessageLoop (static_cast<int> (std::ceil (pauseMs)), nullptr);

    engine = std::make_unique<UpgradeEngine> (env.services(), kSupportedProductId, watch);

    if (const auto failure = engine->openBootloader (target.bootloaderPort, unitSocket))
    {
        engine->closePorts();

        if (*failure == DeviceFailure::noMidiInput || *failure == DeviceFailure::noMidiOutput)
            return bootloaderPortBusy (*failure, target.bootloaderPort, ! target.recover);

        return Outcome::fail (exitCodeFor (*failure), deviceFailureText (*failure));
    }

    return Outcome::ok();
}

Outcome UnitUpgrade::flash (const FirmwareImage& image)
{
    // Counted while the unit is in its boot-loader, before the session's reset restarts it.
    returnWatch.emplace (env.midi, target.recover ? juce::String() : target.controllerPort, unitSocket);

    // A recovery's first frame is the first thing it sends.
    keepLog (log, env, console);

    // A request to stop is not looked at until the session has ended: a flash is never cut short.
    engine->setImage (image.bytes, image.file);
    const auto failure = engine->flash (&log);
    display.finishLine();
    framesSent = engine->getFramesSent();
    repliesReceived = engine->getRepliesReceived();

    if (failure.has_value())
    {
        unitState = "in its boot-loader, or on its way back: reset at the end";
        afterword = kRecoverHint;
        return Outcome::fail (exitCodeFor (*failure), deviceFailureText (*failure));
    }

    unitState = "flashed, reset, restarting";
    return Outcome::ok();
}

Outcome UnitUpgrade::awaitReturn()
{
    display.showStage (UpgradeStage::awaitReturn);

    if (waitForPorts (env, env.deadlines.returnMs, false, [this]
                      { return returnWatch->isBack(); })
        != WaitEnd::arrived)
    {
        unitState = "flashed, but not back in normal mode in time";
        return Outcome::fail (exitCodeFor (RunFailure::noReturn), "The firmware was written, but the controller did not come back in normal mode within " + seconds (env.deadlines.returnMs) + ". Switch it off and on again.");
    }

    unitState = "back in normal mode";
    unitBack = true;
    console.say (target.recover ? juce::String ("The controller is back in normal mode.")
                                : "The controller is back in normal mode as " + quoted (target.controllerPort) + ".");
    return Outcome::ok();
}

/** As when the window closes: no unit is left in its boot-loader. A unit stopped on its way into
    the flash is reset, and waited for in normal mode. */
Outcome UnitUpgrade::endSpan (Outcome outcome)
{
    if (! spanBegun)
        return outcome;

    if (spanEnd == SpanEnd::recoveryStoppedBeforeFlash)
    {
        if (! target.callerEndsSpan)
            env.span.end();

        log.note ("the upgrade span ends");
        return outcome;
    }

    // The unit waits in its boot-loader, unflashed: the reset at the end restarts it.
    if (spanEnd == SpanEnd::stoppedBeforeFlash)
        returnWatch.emplace (env.midi, target.controllerPort, unitSocket);

    // A unit back in normal mode leaves behind only other units' boot-loaders, which came while it
    // was upgraded: they are not this run's to restart.
    if (! unitBack)
    {
        const auto outputs = env.midi.getOutputNames();
        const auto leftInBootloader = std::any_of (outputs.begin(), outputs.end(), [] (const juce::String& name)
                                                   { return isResettableOutputName (name); });

        if (leftInBootloader)
            display.showStage (UpgradeStage::resetLeftovers);

        resetLeftovers();
    }
    else
    {
        log.note ("the unit is back; no reset at the end");
    }

    if (spanEnd == SpanEnd::stoppedBeforeFlash)
    {
        const auto back = waitForPorts (env, env.deadlines.returnMs, false, [this]
                                        { return returnWatch->isBack(); })
            == WaitEnd::arrived;

        unitState = back ? "back in normal mode, nothing written" : "reset, but not back in normal mode in time";
        outcome = back ? Outcome::fail (exitCodeFor (RunFailure::interrupted), "Interrupted before the flash started: the controller was "
                                                                               "restarted and is back in normal mode. Nothing was written.")
                       : Outcome::fail (exitCodeFor (RunFailure::noReturn), "Interrupted before the flash started: the controller was sent "
                                                                            "the reset frame but did not come back in normal mode within "
                                            + seconds (env.deadlines.returnMs) + ". Switch it off and on again.");
    }

    if (! target.callerEndsSpan)
        env.span.end();

    log.note ("the upgrade span ends");
    return outcome;
}

void UnitUpgrade::resetLeftovers()
{
    if (target.resetOwnSocketOnly && unitSocket.isEmpty())
    {
        log.note ("no socket to reset in: the other units' boot-loaders are left alone");
        return;
    }

    const auto reset = resetBootloaderPorts (env.services(), {}, target.resetOwnSocketOnly ? unitSocket : juce::String());
    resetAtEnd = ! reset.reset.isEmpty();

    if (resetAtEnd)
        Journal (&log).leftoversReset ("at the end", reset.reset);
}

} // namespace zentor
