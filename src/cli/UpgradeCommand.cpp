#include "Commands.h"
#include "ControllerSearch.h"
#include "PortWait.h"
#include "ProgressDisplay.h"
#include "SafeText.h"

#include "../device/PortNames.h"
#include "../device/ProductId.h"
#include "../device/SafetyWarning.h"
#include "../device/UpgradeLog.h"
#include "../device/UpgradeSafety.h"
#include "../device/UploadSession.h"
#include "../device/WireProtocol.h"

#include <algorithm>
#include <cmath>

namespace zentor
{
namespace
{

constexpr const char* kNothingSent = "Nothing was sent to the controller.";
constexpr const char* kTooLateToStop = "The request to stop came too late to cancel: the upgrade had started, and it was finished.";
constexpr const char* kRecoverHint = "If the controller now shows only its firmware upgrade port (\"Zentor firmware upgrade\"), "
                                     "finish the upgrade with: tarvexk7-upgrade upgrade FILE.bin --recover";
constexpr const char* kBusyPortHint = "Close any other program using it (a DAW, a MIDI monitor), then try again.";

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::String seconds (int milliseconds)
{
    return juce::String (milliseconds / 1000.0, 1) + " s";
}

/** One upgrade from the command line: the wizard's steps in a row, with waits for the ports where
    it has fixed pauses, and its pauses before the first frame to a boot-loader. */
class UpgradeRun final
{
public:
    UpgradeRun (const UpgradeOptions& optionsToUse, CliEnvironment& envToUse, Console& consoleToUse)
        : options (optionsToUse),
          env (envToUse),
          console (consoleToUse),
          display (console.progressStream(), console.canDrawProgressBar()),
          log (options.logFile.isNotEmpty() ? UpgradeLog::toFile (juce::File::getCurrentWorkingDirectory().getChildFile (options.logFile), "command line")
                                            : UpgradeLog::inFolder (env.logFolder, "command line"))
    {
        document.set ("recovery", options.recover);
        display.setLog (log.get());
        log->note (options.recover ? "upgrade --recover" : "upgrade");
    }

    ExitCode run()
    {
        const auto start = nowMs();
        auto outcome = upgrade();
        display.finishLine();
        outcome = endSpan (outcome);

        if (outcome.wasOk())
        {
            console.say (kUpgradeSucceededText);

            if (env.interrupted)
                console.say (kTooLateToStop);
        }
        else
        {
            console.fail (outcome.message);

            if (afterword.isNotEmpty())
                console.fail (afterword);
        }

        log->note (outcome.wasOk() ? juce::String ("result: upgraded") : "result: failed, exit code " + juce::String (toInt (outcome.code)) + ": " + outcome.message);
        log->note ("the unit: " + unitState);

        for (const auto& line : env.midi.takeSystemMessages())
        {
            log->note ("MIDI system: " + line);
            console.detail (line);
        }

        for (const auto& line : display.describeStageTimes())
            console.detail ("stage " + line);

        console.detail ("frames sent " + juce::String (framesSent) + ", replies received " + juce::String (repliesReceived));

        const auto logFile = log->getFile();

        if (! outcome.wasOk() && logFile != juce::File())
            console.fail ("The log of this upgrade, for Zentor's support: " + logFile.getFullPathName());

        document.set ("stages", display.getStages());
        document.set ("seconds", (nowMs() - start) / 1000.0);
        document.set ("log", logFile != juce::File() ? juce::var (logFile.getFullPathName()) : juce::var());
        console.printJson (document.finish (outcome.code, outcome.wasOk() ? juce::String (kUpgradeSucceededText) : outcome.message));
        return outcome.code;
    }

private:
    /** Why the run ended inside its span, for what the end of the span does about it. */
    enum class SpanEnd
    {
        finished,          // upgraded and back, or failed in a way the reset cannot help
        stoppedBeforeFlash // stopped after the unit was in its boot-loader and before the first frame
    };

    Outcome upgrade()
    {
        // Always on the error stream, and never hidden by --quiet: it must be read before anything happens.
        console.warn (safetyWarningText() + "\n");

        if (const auto system = env.midi.checkMidiSystem(); system.failed())
            return Outcome::fail (ExitCode::noMidiSystem, system.getErrorMessage());

        noteThePorts();

        FirmwareImage image;

        if (auto loaded = loadImage (options.image, env, console, image); ! loaded.wasOk())
            return loaded;

        describeImage (image);

        if (env.interrupted)
            return Outcome::fail (ExitCode::interrupted, juce::String ("Interrupted: ") + kNothingSent);

        if (auto found = findTarget(); ! found.wasOk())
            return found;

        if (auto confirmed = confirm(); ! confirmed.wasOk())
            return confirmed;

        if (env.interrupted)
            return Outcome::fail (ExitCode::interrupted, juce::String ("Interrupted: ") + kNothingSent);

        if (const auto attempt = env.lock.tryAcquire(); attempt != UpgradeLock::Attempt::acquired)
            return Outcome::fail (ExitCode::busy, juce::String (deviceFailureText (lockRefusal (attempt))) + "\n" + kNothingSent);

        // The ports may have changed while the question was open.
        if (auto found = findTarget (false); ! found.wasOk())
            return found;

        // From here on nothing on the user's side stops the run half-way.
        env.span.begin();
        log->note ("the upgrade span begins: stops are held from here on");

        if (! options.recover)
            if (auto entered = enterBootloader(); ! entered.wasOk())
                return entered;

        if (auto ready = pauseBeforeFirstFrame(); ! ready.wasOk())
            return ready;

        if (env.interrupted)
        {
            spanEnd = SpanEnd::stoppedBeforeFlash;
            return Outcome::fail (ExitCode::interrupted, "Interrupted before the flash started.");
        }

        if (auto flashed = flash (image); ! flashed.wasOk())
            return flashed;

        return awaitReturn();
    }

    void noteThePorts()
    {
        log->note ("MIDI inputs: " + listForLog (env.midi.getInputNames()));
        log->note ("MIDI outputs: " + listForLog (env.midi.getOutputNames()));
    }

    static juce::String listForLog (const juce::StringArray& names)
    {
        juce::StringArray shown;

        for (const auto& name : names)
            shown.add (quoted (name));

        return shown.isEmpty() ? juce::String ("(none)") : shown.joinIntoString (", ");
    }

    void describeImage (const FirmwareImage& image)
    {
        auto imageInfo = makeObject();
        auto* object = imageInfo.getDynamicObject();

        if (image.address.isNotEmpty())
        {
            object->setProperty ("address", image.address);
            object->setProperty ("name", image.name);
            object->setProperty ("version", image.version);
            log->note ("image: " + displaySafe (image.name) + " v" + displaySafe (image.version) + " from " + displaySafe (image.address));
        }
        else
        {
            object->setProperty ("file", image.file.getFullPathName());
            log->note ("image: file " + quoted (UpgradeLog::nameOnly (image.file)));
        }

        object->setProperty ("bytes", static_cast<int> (image.bytes.getSize()));
        document.set ("image", imageInfo);
        log->note ("image: " + juce::String (image.bytes.getSize()) + " bytes");
        console.say ("Image: " + (image.address.isNotEmpty() ? displaySafe (image.address) : displaySafe (image.file.getFullPathName())) + " ("
                     + juce::String (image.bytes.getSize()) + " bytes)");
    }

    /** The unit to upgrade: a TarvexK7 in normal mode with no unit in its boot-loader beside it, or
        for a recovery the one unit waiting in its boot-loader. Its ports must open: one held by
        another program would fail the upgrade after the unit had left normal mode. */
    Outcome findTarget (bool tell = true)
    {
        if (options.recover)
        {
            if (auto found = findRecoveryPort (env.midi, options.port, bootloaderPort); ! found.wasOk())
                return found;

            if (tell)
            {
                bootloaderListedAtMs = nowMs();
                document.set ("bootloader", portObject (bootloaderPort));
                console.say ("Boot-loader: " + quoted (bootloaderPort));
                log->note ("boot-loader chosen: " + quoted (bootloaderPort));
            }

            return checkBootloaderPortsOpen (false);
        }

        if (auto found = findController (env.midi, options.port, controllerPort); ! found.wasOk())
            return found;

        if (countBootloaderUnits (env.midi) > 0)
            return Outcome::fail (ExitCode::severalBootloaders, juce::String (deviceFailureText (DeviceFailure::bootloaderPresent)) + "\n" + kNothingSent);

        if (tell)
        {
            document.set ("controller", portObject (controllerPort));
            console.say ("Controller: " + quoted (controllerPort));
            log->note ("controller chosen: " + quoted (controllerPort));
        }

        if (openOutputNamed (env.midi, controllerPort) == nullptr)
            return Outcome::fail (ExitCode::noController, "The MIDI output " + quoted (controllerPort) + " cannot be opened: another program may hold it. " + kBusyPortHint + " " + kNothingSent);

        return Outcome::ok();
    }

    /** Whether the boot-loader's input and output open, before a session sends anything to them. */
    Outcome checkBootloaderPortsOpen (bool afterEnterMessage)
    {
        struct Probe final : public juce::MidiInputCallback
        {
            void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
        } probe;

        const auto input = openInputNamed (env.midi, bootloaderPort, probe);
        const auto output = openOutputNamed (env.midi, bootloaderPort);

        if (input != nullptr && output != nullptr)
            return Outcome::ok();

        const auto failure = input == nullptr ? DeviceFailure::noMidiInput : DeviceFailure::noMidiOutput;
        auto message = juce::String (deviceFailureText (failure)) + "\nThe boot-loader's MIDI " + (input == nullptr ? "input " : "output ")
            + quoted (bootloaderPort) + " cannot be opened: another program may hold it. " + kBusyPortHint;

        if (afterEnterMessage)
            message << "\nThe controller waits in its boot-loader: once the port is free, finish the upgrade with "
                       "tarvexk7-upgrade upgrade FILE.bin --recover, or restart it with tarvexk7-upgrade reset.";
        else
            message << " " << kNothingSent;

        return Outcome::fail (exitCodeFor (failure), message);
    }

    Outcome confirm()
    {
        if (options.confirmed)
            return Outcome::ok();

        if (! env.inputIsTerminal)
            return Outcome::fail (ExitCode::notConfirmed, "No terminal to confirm the upgrade on: add --yes to upgrade unattended.");

        auto& prompt = console.promptStream();

        if (options.recover)
            prompt << recoveryNotice (bootloaderPort) << "\n";

        prompt << (options.recover ? "Finish the upgrade? Type \"yes\" to go on: " : "Start the upgrade? Type \"yes\" to go on: ");
        prompt.flush();

        const auto answer = env.input.readNextLine().trim().toLowerCase();

        if (env.interrupted)
            return Outcome::fail (ExitCode::interrupted, juce::String ("Interrupted: ") + kNothingSent);

        if (answer != "yes" && answer != "y")
            return Outcome::fail (ExitCode::notConfirmed, juce::String ("Upgrade not started: ") + kNothingSent);

        return Outcome::ok();
    }

    /** The boot-loader's port once it is listed as an input and an output. */
    juce::String listedBootloaderPort() const
    {
        const auto inputs = env.midi.getInputNames();

        for (const auto& name : env.midi.getOutputNames())
            if (isUpgradePortName (name) && inputs.contains (name))
                return name;

        return {};
    }

    Outcome enterBootloader()
    {
        normalPortCount = countOutputsNamed (env.midi, controllerPort);

        // Kept open while the controller restarts, as the Erase step keeps it.
        auto output = openOutputNamed (env.midi, controllerPort);

        if (output == nullptr)
            return Outcome::fail (ExitCode::noController, "The MIDI output " + quoted (controllerPort) + " cannot be opened: another program may hold it. " + kBusyPortHint + " " + kNothingSent);

        display.showStage (RunStage::enteringUpgradeMode);
        output->sendMessageNow (enterUpgradeModeMessage (kSupportedProductId));
        enterSentAtMs = nowMs();
        unitState = "sent into its boot-loader";

        // Not cut short by a request to stop: the unit is on its way into its boot-loader, where it
        // must not be left; it is reset once it is there.
        display.showStage (RunStage::waitingForBootloader);
        const auto end = waitForPorts (env, env.deadlines.bootloaderMs, false,
                                       [this]
                                       { return (bootloaderPort = listedBootloaderPort()).isNotEmpty(); });
        output.reset();

        // clang-format off
        if (end != WaitEnd::arrived)
        {
            unitState = "unknown: its boot-loader's port did not appear";
            return Outcome::fail (ExitCode::noBootloader, "The controller did not restart into its boot-loader: no \""
                                                              + juce::String (kUpgradePortName) + "\" port within "
                                                              + seconds (env.deadlines.bootloaderMs) + ". It may still come up in "
                                                              "firmware upgrade mode: if it shows that port, restart it with: "
                                                              "tarvexk7-upgrade reset");
        }
        // clang-format on

        bootloaderListedAtMs = nowMs();
        unitState = "in its boot-loader";
        document.set ("bootloader", portObject (bootloaderPort));
        log->note ("boot-loader appeared: " + quoted (bootloaderPort));
        return Outcome::ok();
    }

    /** As the window's Erase and Activate steps pause: a boot-loader that has just started may not
        listen yet. Then, with the ports as they are at the moment the session opens them, no guess
        about which unit they lead to, and no port that another program holds. */
    Outcome pauseBeforeFirstFrame()
    {
        const auto now = nowMs();
        auto pauseMs = kBootloaderSettlePauseMs - (now - bootloaderListedAtMs);

        if (! options.recover)
            pauseMs = juce::jmax (pauseMs, kRestartPauseMs - (now - enterSentAtMs));

        if (pauseMs > 0.0)
            env.clock.runMessageLoop (static_cast<int> (std::ceil (pauseMs)), nullptr);

        if (countBootloaderUnits (env.midi) > 1)
            return Outcome::fail (ExitCode::severalBootloaders, deviceFailureText (DeviceFailure::severalBootloaders));

        return checkBootloaderPortsOpen (! options.recover);
    }

    Outcome flash (const FirmwareImage& image)
    {
        tarvexPortsBefore = countTarvexOutputs();

        // A request to stop is not looked at until the session has ended: a flash is never cut short.
        UploadSession session (env.midi, env.clock, kSupportedProductId, display);
        session.openPorts (bootloaderPort);
        session.setImage (image.bytes, image.file);

        const auto result = session.uploadFirmware();
        session.closePorts();
        display.finishLine();
        framesSent = session.getFramesSent();
        repliesReceived = session.getRepliesReceived();
        log->note ("frames sent " + juce::String (framesSent) + ", replies received " + juce::String (repliesReceived));

        if (result.failed())
        {
            unitState = "in its boot-loader, or on its way back: reset at the end";
            afterword = kRecoverHint;
            return Outcome::fail (exitCodeFor (*session.getLastFailure()), result.getErrorMessage());
        }

        unitState = "flashed, reset, restarting";
        return Outcome::ok();
    }

    /** Whether the unit is back in normal mode: its own port again, or after a recovery (whose
        unit's normal name is not known) one more TarvexK7 port than before the flash. */
    bool unitIsBack()
    {
        if (options.recover)
            return countTarvexOutputs() > tarvexPortsBefore;

        return countOutputsNamed (env.midi, controllerPort) >= normalPortCount;
    }

    Outcome awaitReturn()
    {
        display.showStage (RunStage::waitingForReturn);

        if (waitForPorts (env, env.deadlines.returnMs, false, [this]
                          { return unitIsBack(); })
            != WaitEnd::arrived)
        {
            unitState = "flashed, but not back in normal mode in time";
            return Outcome::fail (ExitCode::noReturn, "The firmware was written, but the controller did not come back in normal mode within " + seconds (env.deadlines.returnMs) + ". Switch it off and on again.");
        }

        unitState = "back in normal mode";
        console.say (options.recover ? juce::String ("The controller is back in normal mode.")
                                     : "The controller is back in normal mode as " + quoted (controllerPort) + ".");
        return Outcome::ok();
    }

    /** As when the window closes: no unit is left in its boot-loader. A unit stopped on its way into
        the flash is reset, and waited for in normal mode. */
    Outcome endSpan (Outcome outcome)
    {
        if (! env.span.isActive())
        {
            env.lock.release();
            return outcome;
        }

        if (spanEnd == SpanEnd::stoppedBeforeFlash)
            tarvexPortsBefore = countTarvexOutputs();

        const auto outputs = env.midi.getOutputNames();
        const auto leftInBootloader = std::any_of (outputs.begin(), outputs.end(), [] (const juce::String& name)
                                                   { return isResettableOutputName (name); });

        if (leftInBootloader)
            display.showStage (RunStage::resettingLeftovers);

        const auto reset = resetBootloaderPorts (env.midi, env.clock, env.lock);

        if (! reset.reset.isEmpty())
            log->note ("reset at the end: " + listForLog (reset.reset));

        if (spanEnd == SpanEnd::stoppedBeforeFlash)
        {
            const auto back = waitForPorts (env, env.deadlines.returnMs, false, [this]
                                            { return countTarvexOutputs() > tarvexPortsBefore; })
                == WaitEnd::arrived;

            unitState = back ? "back in normal mode, nothing written" : "reset, but not back in normal mode in time";
            outcome = back ? Outcome::fail (ExitCode::interrupted, "Interrupted before the flash started: the controller was "
                                                                   "restarted and is back in normal mode. Nothing was written.")
                           : Outcome::fail (ExitCode::noReturn, "Interrupted before the flash started: the controller was sent "
                                                                "the reset frame but did not come back in normal mode within "
                                                + seconds (env.deadlines.returnMs) + ". Switch it off and on again.");
        }

        env.span.end();
        env.lock.release();
        log->note ("the upgrade span ends");
        return outcome;
    }

    int countTarvexOutputs() const
    {
        int count = 0;

        for (const auto& name : env.midi.getOutputNames())
            if (classifyPort (name) == PortKind::tarvexK7)
                ++count;

        return count;
    }

    const UpgradeOptions& options;
    CliEnvironment& env;
    Console& console;
    ProgressDisplay display;
    ResultDocument document { "upgrade" };
    std::unique_ptr<UpgradeLog> log;

    juce::String controllerPort;
    juce::String bootloaderPort;
    int normalPortCount = 0;
    int tarvexPortsBefore = 0;
    double enterSentAtMs = 0.0;
    double bootloaderListedAtMs = 0.0;
    SpanEnd spanEnd = SpanEnd::finished;
    int framesSent = 0;
    int repliesReceived = 0;
    juce::String unitState { "untouched: nothing was sent" };

    /** A line shown after a failure's own text: what the user can do next. */
    juce::String afterword;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpgradeRun)
};

} // namespace

ExitCode upgradeController (const UpgradeOptions& options, CliEnvironment& env, Console& console)
{
    UpgradeRun upgrade (options, env, console);
    return upgrade.run();
}

} // namespace zentor
