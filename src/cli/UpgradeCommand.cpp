#include "Commands.h"
#include "ControllerSearch.h"
#include "PortWait.h"
#include "ProgressDisplay.h"

#include "../device/PortNames.h"
#include "../device/ProductId.h"
#include "../device/SafetyWarning.h"
#include "../device/ShutdownReset.h"
#include "../device/UploadSession.h"
#include "../device/WireProtocol.h"

namespace zentor
{
namespace
{

constexpr const char* kSuccessText = "Your firmware has been upgraded!";

/** One upgrade from the command line: the wizard's steps in a row, with waits for the ports in
    place of its fixed pauses. */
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
    }

    ExitCode run()
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto outcome = upgrade();
        display.finishLine();

        // As when the window closes: no controller is left waiting in its boot-loader.
        if (enterMessageSent)
            resetBootloaderPorts (env.midi, env.clock);

        if (outcome.wasOk())
            console.say (kSuccessText);
        else
            console.fail (outcome.message);

        auto* object = document.getDynamicObject();
        object->setProperty ("ok", outcome.wasOk());
        object->setProperty ("exitCode", toInt (outcome.code));
        object->setProperty ("message", outcome.wasOk() ? juce::String (kSuccessText) : outcome.message);
        object->setProperty ("stages", display.getStages());
        object->setProperty ("seconds", (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
        console.printJson (document);
        return outcome.code;
    }

private:
    Outcome upgrade()
    {
        console.say (safetyWarningText() + "\n");

        FirmwareImage image;

        if (auto loaded = loadImage (options.image, env, console, image); ! loaded.wasOk())
            return loaded;

        auto imageInfo = makeObject();
        imageInfo.getDynamicObject()->setProperty ("source", image.source);
        imageInfo.getDynamicObject()->setProperty ("bytes", static_cast<int> (image.bytes.getSize()));

        if (image.version.isNotEmpty())
            imageInfo.getDynamicObject()->setProperty ("version", image.version);

        document.getDynamicObject()->setProperty ("image", imageInfo);

        if (auto found = findController (env.midi, options.port, controllerPort); ! found.wasOk())
            return found;

        document.getDynamicObject()->setProperty ("controller", controllerPort);
        console.say ("Controller: \"" + controllerPort + "\"");
        console.say ("Image: " + image.source + " (" + juce::String (image.bytes.getSize()) + " bytes)");

        if (auto confirmed = confirm(); ! confirmed.wasOk())
            return confirmed;

        if (auto entered = enterBootloader(); ! entered.wasOk())
            return entered;

        if (auto flashed = flash (image); ! flashed.wasOk())
            return flashed;

        return awaitReturn();
    }

    Outcome confirm()
    {
        if (options.confirmed)
            return Outcome::ok();

        if (! env.inputIsTerminal)
            return Outcome::fail (ExitCode::notConfirmed, "No terminal to confirm the upgrade on: add --yes to upgrade unattended.");

        auto& out = console.humanStream();
        out << "Start the upgrade? Type \"yes\" to go on: ";
        out.flush();

        const auto answer = env.input.readNextLine().trim().toLowerCase();

        if (env.interrupted)
            return Outcome::fail (ExitCode::interrupted, "Interrupted: nothing was sent to the controller.");

        if (answer != "yes" && answer != "y")
            return Outcome::fail (ExitCode::notConfirmed, "Upgrade not started: nothing was sent to the controller.");

        return Outcome::ok();
    }

    /** The boot-loader port that is listed now and was not before (a name listed once more counts). */
    juce::String newBootloaderPort (const juce::StringArray& before) const
    {
        const auto now = bootloaderOutputs (env.midi);
        const auto inputs = env.midi.getInputNames();

        for (const auto& name : now)
        {
            const auto countNow = static_cast<int> (std::count (now.begin(), now.end(), name));
            const auto countBefore = static_cast<int> (std::count (before.begin(), before.end(), name));

            if (countNow > countBefore && inputs.contains (name))
                return name;
        }

        return {};
    }

    Outcome enterBootloader()
    {
        if (env.interrupted)
            return Outcome::fail (ExitCode::interrupted, "Interrupted: nothing was sent to the controller.");

        const auto before = bootloaderOutputs (env.midi);
        normalPortCount = countOutputsNamed (env.midi, controllerPort);

        // Kept open while the controller restarts, as the Erase step keeps it.
        auto output = openOutputNamed (env.midi, controllerPort);

        if (output == nullptr)
            return Outcome::fail (ExitCode::noController, "Could not open the MIDI output \"" + controllerPort + "\".");

        display.showStage ("Entering upgrade mode...");
        output->sendMessageNow (enterUpgradeModeMessage (kSupportedProductId));
        enterMessageSent = true;

        display.showStage ("Waiting for the boot-loader...");
        const auto end = waitForPorts (env, env.deadlines.bootloaderMs, true,
                                       [this, &before]
                                       { return (bootloaderPort = newBootloaderPort (before)).isNotEmpty(); });
        output.reset();

        if (end == WaitEnd::interrupted)
            return Outcome::fail (ExitCode::interrupted, "Interrupted before the upload; a controller already in its boot-loader is restarted.");

        // clang-format off
        if (end == WaitEnd::timedOut)
            return Outcome::fail (ExitCode::noBootloader, "The controller did not restart into its boot-loader: no new \""
                                                              + juce::String (kUpgradePortName) + "\" port within "
                                                              + juce::String (env.deadlines.bootloaderMs / 1000.0, 1) + " s.");
        // clang-format on

        document.getDynamicObject()->setProperty ("bootloaderPort", bootloaderPort);
        return Outcome::ok();
    }

    Outcome flash (const FirmwareImage& image)
    {
        // Ctrl+C is not looked at from here until the session has ended: a flash is never cut short.
        UploadSession session (env.midi, env.clock, kSupportedProductId, display);
        session.openPorts (bootloaderPort);
        session.setImage (image.bytes, options.image.file);

        const auto result = session.uploadFirmware();
        session.closePorts();
        display.finishLine();

        if (result.failed())
            return Outcome::fail (exitCodeForSessionFailure (result.getErrorMessage()), result.getErrorMessage());

        return Outcome::ok();
    }

    Outcome awaitReturn()
    {
        if (env.interrupted)
            return Outcome::fail (ExitCode::interrupted, "Interrupted once the flash had ended: the firmware was written; "
                                                         "not waiting for the controller to come back.");

        display.showStage ("Waiting for the controller to come back...");
        const auto end = waitForPorts (env, env.deadlines.returnMs, true,
                                       [this]
                                       { return countOutputsNamed (env.midi, controllerPort) >= normalPortCount; });

        if (end == WaitEnd::interrupted)
            return Outcome::fail (ExitCode::interrupted, "Interrupted: the firmware was written; "
                                                         "the controller had not come back yet.");

        // clang-format off
        if (end == WaitEnd::timedOut)
            return Outcome::fail (ExitCode::noReturn, "The firmware was written, but the controller did not come back as \""
                                                          + controllerPort + "\" within "
                                                          + juce::String (env.deadlines.returnMs / 1000.0, 1)
                                                          + " s. Switch it off and on again.");
        // clang-format on

        console.say ("The controller is back in normal mode as \"" + controllerPort + "\".");
        return Outcome::ok();
    }

    const UpgradeOptions& options;
    CliEnvironment& env;
    Console& console;
    ProgressDisplay display;
    juce::var document { makeObject() };

    juce::String controllerPort;
    juce::String bootloaderPort;
    int normalPortCount = 0;
    bool enterMessageSent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpgradeRun)
};

} // namespace

ExitCode upgradeController (const UpgradeOptions& options, CliEnvironment& env, Console& console)
{
    UpgradeRun upgrade (options, env, console);
    return upgrade.run();
}

} // namespace zentor
