#include "Commands.h"
#include "ControllerSearch.h"
#include "ProgressDisplay.h"
#include "RunGuards.h"
#include "UnitUpgrade.h"

#include "../device/ProductId.h"
#include "../device/SafetyWarning.h"
#include "../device/UpgradeLog.h"
#include "../device/UpgradeSafety.h"
#include "../upgrade/BootloaderUnits.h"
#include "../upgrade/Journal.h"
#include "../upgrade/SafeText.h"

#include <algorithm>

namespace zentor
{
namespace
{

constexpr const char* kTooLateToStop = "The request to stop came too late to cancel: the upgrade had started, and it was finished.";

/** One upgrade from the command line: the wizard's steps in a row, with waits for the ports where
    it has fixed pauses, and its pauses before the first frame to a boot-loader. */
class UpgradeRun final
{
public:
    UpgradeRun (const UpgradeOptions& optionsToUse, CliEnvironment& envToUse, Console& consoleToUse)
        : options (optionsToUse),
          env (envToUse),
          console (consoleToUse),
          display (console.progressStream(), console.canDrawProgressBar(), env.clock)
    {
        document.set ("recovery", options.recover);
    }

    ExitCode run()
    {
        const auto start = env.clock.now();
        auto outcome = openLog();

        if (outcome.wasOk())
            outcome = upgrade();

        display.finishLine();

        // A run that failed on the server or the image is one support may be asked about.
        if (outcome.code == ExitCode::serverFailure || outcome.code == ExitCode::imageRefused)
            keepLog (*log, env, console);

        env.lock.release();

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

        Journal journal (log.get());

        if (outcome.wasOk())
            journal.upgraded();
        else
            journal.failed (outcome.message, toInt (outcome.code));

        journal.unitState (unitState);
        const auto systemMessages = env.midi.takeSystemMessages();
        journal.systemMessages (systemMessages);

        for (const auto& line : systemMessages)
            console.detail (line);

        for (const auto& line : display.describeStageTimes())
            console.detail ("stage " + line);

        console.detail ("frames sent " + juce::String (framesSent) + ", replies received " + juce::String (repliesReceived));

        const auto logFile = log->getFile();

        if (! outcome.wasOk() && logFile != juce::File())
            console.fail (logForSupportText (logFile));

        document.set ("stages", display.getStages());
        document.set ("seconds", (env.clock.now() - start) / 1000.0);
        document.set ("log", logFile != juce::File() ? juce::var (logFile.getFullPathName()) : juce::var());
        console.printJson (document.finish (outcome.code, outcome.wasOk() ? juce::String (kUpgradeSucceededText) : outcome.message));
        return outcome.code;
    }

private:
    /** The log: the file a person named (written from the start, and refused before anything
        happens when it cannot be), or one for the log folder. */
    Outcome openLog()
    {
        if (options.logFile.isEmpty())
        {
            log = UpgradeLog::inFolder (env.logFolder, "command line");
        }
        else
        {
            const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (options.logFile);
            juce::String whyNot;
            log = UpgradeLog::toFile (target, "command line", whyNot);

            if (log == nullptr)
            {
                log = UpgradeLog::inFolder ({}, "command line");
                display.setLog (log.get());
                return Outcome::fail (ExitCode::usage, "--log " + quoted (target.getFullPathName()) + " cannot be written: " + whyNot + ". " + kNothingSent);
            }
        }

        display.setLog (log.get());
        log->note (options.recover ? "upgrade --recover" : "upgrade");
        return Outcome::ok();
    }

    Outcome upgrade()
    {
        // Always on the error stream, and never hidden by --quiet: it must be read before anything happens.
        console.warn (safetyWarningText() + "\n");

        // What the person gave is checked before the system: the same file is refused the same way
        // on every computer.
        const auto localImage = isLocalImage (options.image);

        if (! localImage)
            if (const auto system = env.midi.checkMidiSystem(); system.failed())
                return Outcome::fail (ExitCode::noMidiSystem, system.getErrorMessage());

        FirmwareImage image;

        if (auto loaded = loadImage (options.image, env, console, image); ! loaded.wasOk())
        {
            noteImageProblem (image);
            return loaded;
        }

        if (localImage)
            if (const auto system = env.midi.checkMidiSystem(); system.failed())
                return Outcome::fail (ExitCode::noMidiSystem, system.getErrorMessage());

        noteThePorts();

        describeImage (image);

        if (env.interrupted)
            return stoppedBeforeAnythingWasSent();

        if (auto found = findTarget(); ! found.wasOk())
            return found;

        if (auto confirmed = confirm(); ! confirmed.wasOk())
            return confirmed;

        if (env.interrupted)
            return stoppedBeforeAnythingWasSent();

        if (auto locked = takeUpgradeLock (env); ! locked.wasOk())
            return locked;

        // The ports may have changed while the question was open.
        if (auto found = findTarget (false); ! found.wasOk())
            return found;

        UnitUpgrade::Target target;
        target.controllerPort = controllerPort;
        target.bootloaderPort = bootloaderPort;
        target.recover = options.recover;
        target.bootloaderListedAtMs = bootloaderListedAtMs;
        target.socket = unitSocket;

        UnitUpgrade unit (env, console, display, *log, target);
        const auto outcome = unit.run (image);
        unitState = unit.getUnitState();
        afterword = unit.getAfterword();
        framesSent = unit.getFramesSent();
        repliesReceived = unit.getRepliesReceived();

        if (! options.recover && unit.getBootloaderPort().isNotEmpty())
            document.set ("bootloader", portObject (unit.getBootloaderPort(), unit.getUnitSocket()));

        return outcome;
    }

    /** A stop before anything was sent; a unit that came in its boot-loader is still there. */
    Outcome stoppedBeforeAnythingWasSent() const
    {
        auto stopped = interruptedWithNothingSent();

        if (options.recover)
            stopped.message << " The controller is still in its boot-loader: finish the upgrade with: " << kRecoverCommand;

        return stopped;
    }

    /** What the image's failure did not say: the version, the address and why. */
    void noteImageProblem (const FirmwareImage& image)
    {
        if (! image.problem.has_value())
            return;

        const auto imageName = Journal::catalogueImage (image.name, image.version, image.address);
        Journal (log.get()).downloadFailed (imageName, *image.problem);
        console.detail (Journal::downloadFailedLine (imageName, *image.problem));
    }

    void noteThePorts()
    {
        Journal (log.get()).portLists (env.midi);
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
            if (auto found = findRecoveryPort (env.midi, options.port, bootloaderPort, unitSocket); ! found.wasOk())
                return found;

            if (tell)
            {
                bootloaderListedAtMs = env.clock.now();
                document.set ("bootloader", portObject (bootloaderPort, unitSocket));
                console.say ("Boot-loader: " + quoted (bootloaderPort));
                Journal (log.get()).bootloaderChosen (bootloaderPort);
            }

            return checkBootloaderPortsOpen (env.midi, bootloaderPort, unitSocket);
        }

        if (auto found = findController (env.midi, options.port, controllerPort, unitSocket); ! found.wasOk())
            return found;

        if (const auto refusal = refusalToBegin (env.midi, controllerPort, unitSocket))
            return Outcome::fail (exitCodeFor (*refusal), juce::String (deviceFailureText (*refusal)) + "\n" + kNothingSent);

        if (tell)
        {
            document.set ("controller", portObject (controllerPort, unitSocket));
            console.say ("Controller: " + quoted (controllerPort));
            Journal (log.get()).controllerChosen (controllerPort, false);
        }

        if (openOutputAt (env.midi, controllerPort, unitSocket) == nullptr)
            return Outcome::fail (ExitCode::noController, "The MIDI output " + quoted (controllerPort) + " cannot be opened: another program may hold it. " + kBusyPortHint + " " + kNothingSent);

        return Outcome::ok();
    }

    Outcome confirm()
    {
        const auto question = options.recover ? recoveryNotice (bootloaderPort) + "\nFinish the upgrade? Type \"yes\" to go on: "
                                              : juce::String ("Start the upgrade? Type \"yes\" to go on: ");
        const auto answer = askToGoOn (env, console, options.confirmed, question, "Upgrade not started");
        return answer.code == ExitCode::interrupted ? stoppedBeforeAnythingWasSent() : answer;
    }

    const UpgradeOptions& options;
    CliEnvironment& env;
    Console& console;
    ProgressDisplay display;
    ResultDocument document { "upgrade" };
    std::unique_ptr<UpgradeLog> log;

    juce::String controllerPort;
    juce::String bootloaderPort;
    juce::String unitSocket;
    double bootloaderListedAtMs = 0.0;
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
