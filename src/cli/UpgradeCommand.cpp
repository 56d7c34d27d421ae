#include "Commands.h"
#include "ControllerSearch.h"
#include "PortWait.h"
#include "ProgressDisplay.h"

#include "../device/PortNames.h"
#include "../device/ProductId.h"
#include "../device/SafetyWarning.h"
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
          display (console.humanStream(), console.canDrawProgressBar())
    {
        document.getDynamicObject()->setProperty ("command", "upgrade");
        document.getDynamicObject()->setProperty ("recovery", options.recover);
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

        auto* object = document.getDynamicObject();
        object->setProperty ("ok", outcome.wasOk());
        object->setProperty ("exitCode", toInt (outcome.code));
        object->setProperty ("message", outcome.wasOk() ? juce::String (kUpgradeSucceededText) : outcome.message);
        object->setProperty ("stages", display.getStages());
        object->setProperty ("seconds", (nowMs() - start) / 1000.0);
        console.printJson (document);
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
        console.say (safetyWarningText() + "\n");

        FirmwareImage image;

        if (auto loaded = loadImage (options.image, env, console, image); ! loaded.wasOk())
            return loaded;

        describeImage (image);

        if (env.interrupted)
            return Outcome::fail (ExitCode::interrupted, juce::String ("Interrupted: ") + kNothingSent);

        if (auto found = findTarget(); ! found.wasOk())
            return found;

        console.say ("Image: " + image.source + " (" + juce::String (image.bytes.getSize()) + " bytes)");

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

    void describeImage (const FirmwareImage& image)
    {
        auto imageInfo = makeObject();
        imageInfo.getDynamicObject()->setProperty ("source", image.source);
        imageInfo.getDynamicObject()->setProperty ("bytes", static_cast<int> (image.bytes.getSize()));

        if (image.version.isNotEmpty())
            imageInfo.getDynamicObject()->setProperty ("version", image.version);

        document.getDynamicObject()->setProperty ("image", imageInfo);
    }

    /** The unit to upgrade: a TarvexK7 in normal mode with no unit in its boot-loader beside it, or
        for a recovery the one unit waiting in its boot-loader. */
    Outcome findTarget (bool tell = true)
    {
        if (options.recover)
        {
            if (auto found = findRecoveryPort (env.midi, options.port, bootloaderPort); ! found.wasOk())
                return found;

            if (tell)
            {
                bootloaderListedAtMs = nowMs();
                document.getDynamicObject()->setProperty ("bootloaderPort", bootloaderPort);
                console.say ("Boot-loader: \"" + bootloaderPort + "\"");
            }

            return Outcome::ok();
        }

        if (auto found = findController (env.midi, options.port, controllerPort); ! found.wasOk())
            return found;

        if (countBootloaderUnits (env.midi) > 0)
            return Outcome::fail (ExitCode::severalBootloaders, juce::String (deviceFailureText (DeviceFailure::bootloaderPresent)) + "\n" + kNothingSent);

        if (tell)
        {
            document.getDynamicObject()->setProperty ("controller", controllerPort);
            console.say ("Controller: \"" + controllerPort + "\"");
        }

        return Outcome::ok();
    }

    Outcome confirm()
    {
        if (options.confirmed)
            return Outcome::ok();

        if (! env.inputIsTerminal)
            return Outcome::fail (ExitCode::notConfirmed, "No terminal to confirm the upgrade on: add --yes to upgrade unattended.");

        auto& out = console.humanStream();

        if (options.recover)
            out << recoveryNotice (bootloaderPort) << "\n";

        out << (options.recover ? "Finish the upgrade? Type \"yes\" to go on: " : "Start the upgrade? Type \"yes\" to go on: ");
        out.flush();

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
            return Outcome::fail (ExitCode::noController, "Could not open the MIDI output \"" + controllerPort + "\". " + kNothingSent);

        display.showStage ("Entering upgrade mode...");
        output->sendMessageNow (enterUpgradeModeMessage (kSupportedProductId));
        enterSentAtMs = nowMs();

        // Not cut short by a request to stop: the unit is on its way into its boot-loader, where it
        // must not be left; it is reset once it is there.
        display.showStage ("Waiting for the boot-loader...");
        const auto end = waitForPorts (env, env.deadlines.bootloaderMs, false,
                                       [this]
                                       { return (bootloaderPort = listedBootloaderPort()).isNotEmpty(); });
        output.reset();

        // clang-format off
        if (end != WaitEnd::arrived)
            return Outcome::fail (ExitCode::noBootloader, "The controller did not restart into its boot-loader: no \""
                                                              + juce::String (kUpgradePortName) + "\" port within "
                                                              + seconds (env.deadlines.bootloaderMs) + ". It may still come up in "
                                                              "firmware upgrade mode: if it shows that port, restart it with: "
                                                              "tarvexk7-upgrade reset");
        // clang-format on

        bootloaderListedAtMs = nowMs();
        document.getDynamicObject()->setProperty ("bootloaderPort", bootloaderPort);
        return Outcome::ok();
    }

    /** As the window's Erase and Activate steps pause: a boot-loader that has just started may not
        listen yet. Then, with the ports as they are at the moment the session opens them, no guess
        about which unit they lead to. */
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

        return Outcome::ok();
    }

    Outcome flash (const FirmwareImage& image)
    {
        tarvexPortsBefore = countTarvexOutputs (env.midi);

        // A request to stop is not looked at until the session has ended: a flash is never cut short.
        UploadSession session (env.midi, env.clock, kSupportedProductId, display);
        session.openPorts (bootloaderPort);
        session.setImage (image.bytes, options.image.file);

        const auto result = session.uploadFirmware();
        session.closePorts();
        display.finishLine();

        if (result.failed())
        {
            afterword = kRecoverHint;
            return Outcome::fail (exitCodeFor (*session.getLastFailure()), result.getErrorMessage());
        }

        return Outcome::ok();
    }

    /** Whether the unit is back in normal mode: its own port again, or after a recovery (whose
        unit's normal name is not known) one more TarvexK7 port than before the flash. */
    bool unitIsBack()
    {
        if (options.recover)
            return countTarvexOutputs (env.midi) > tarvexPortsBefore;

        return countOutputsNamed (env.midi, controllerPort) >= normalPortCount;
    }

    Outcome awaitReturn()
    {
        display.showStage ("Waiting for the controller to come back...");

        if (waitForPorts (env, env.deadlines.returnMs, false, [this]
                          { return unitIsBack(); })
            != WaitEnd::arrived)
            return Outcome::fail (ExitCode::noReturn, "The firmware was written, but the controller did not come back in normal mode within " + seconds (env.deadlines.returnMs) + ". Switch it off and on again.");

        console.say (options.recover ? juce::String ("The controller is back in normal mode.")
                                     : "The controller is back in normal mode as \"" + controllerPort + "\".");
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
            tarvexPortsBefore = countTarvexOutputs (env.midi);

        const auto outputs = env.midi.getOutputNames();
        const auto leftInBootloader = std::any_of (outputs.begin(), outputs.end(), [] (const juce::String& name)
                                                   { return isResettableOutputName (name); });

        if (leftInBootloader)
            display.showStage ("Restarting any controller left in its boot-loader...");

        resetBootloaderPorts (env.midi, env.clock, env.lock);

        if (spanEnd == SpanEnd::stoppedBeforeFlash)
        {
            const auto back = waitForPorts (env, env.deadlines.returnMs, false, [this]
                                            { return countTarvexOutputs (env.midi) > tarvexPortsBefore; })
                == WaitEnd::arrived;

            outcome = back ? Outcome::fail (ExitCode::interrupted, "Interrupted before the flash started: the controller was "
                                                                   "restarted and is back in normal mode. Nothing was written.")
                           : Outcome::fail (ExitCode::noReturn, "Interrupted before the flash started: the controller was sent "
                                                                "the reset frame but did not come back in normal mode within "
                                                + seconds (env.deadlines.returnMs) + ". Switch it off and on again.");
        }

        env.span.end();
        env.lock.release();
        return outcome;
    }

    int countTarvexOutputs (MidiPorts& ports) const
    {
        int count = 0;

        for (const auto& name : ports.getOutputNames())
            if (classifyPort (name) == PortKind::tarvexK7)
                ++count;

        return count;
    }

    const UpgradeOptions& options;
    CliEnvironment& env;
    Console& console;
    ProgressDisplay display;
    juce::var document { makeObject() };

    juce::String controllerPort;
    juce::String bootloaderPort;
    int normalPortCount = 0;
    int tarvexPortsBefore = 0;
    double enterSentAtMs = 0.0;
    double bootloaderListedAtMs = 0.0;
    SpanEnd spanEnd = SpanEnd::finished;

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
