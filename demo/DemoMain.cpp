// The upgrader's own application code, with a simulated TarvexK7 plugged into virtual MIDI ports
// instead of the system's, and the firmware catalogue read from a local server. For trying the
// whole upgrade without a controller.
//
//   tarvexk7-upgrader-demo --server=http://127.0.0.1:PORT/ [--report=FILE] [--unit=KIND]
//                          [--restart-ms=N] [--block-ms=N] [--lock-name=NAME] [--hub=N]
//
// --report writes what the simulated controller went through (its flash, the frames and resets it
// received) as JSON when the program ends. --unit, --restart-ms and --block-ms choose the simulated unit
// (simulator/DemoController.h); --lock-name the upgrade lock the demo takes. --hub=N plugs N such
// units into the sockets of one USB hub instead of one unit (the second of them fails the write of
// its second block); --report then describes the first.

#include "app/FirmwareUpgraderApp.h"
#include "app/InstanceScope.h"
#include "platform/LogFolder.h"
#include "platform/ProcessSafety.h"
#include "simulator/DemoController.h"
#include "simulator/SimulatedController.h"
#include "simulator/SimulatedHub.h"

namespace
{

juce::String optionValue (const juce::String& name)
{
    for (const auto& argument : juce::JUCEApplicationBase::getCommandLineParameterArray())
        if (argument.startsWith ("--" + name + "="))
            return argument.fromFirstOccurrenceOf ("=", false, false);

    return {};
}

} // namespace

// Before main, as in the upgrader itself.
static const bool standardStreamsOpen = (zentor::ensureStandardStreamsOpen(), true);

class DemoApplication final : public FirmwareUpgraderApp
{
public:
    DemoApplication()
        : FirmwareUpgraderApp (platform)
    {
    }

    /** A name of its own: a demo open beside the real upgrader must not hand over to it. */
    const juce::String getApplicationName() override
    {
        return zentor::scopedApplicationName (juce::String (zentor::kApplicationName) + " Demo");
    }

    void initialise (const juce::String& commandLine) override
    {
        zentor::sim::DemoUnit unit;

        if (const auto chosen = zentor::sim::demoUnitFromOptions (optionValue ("unit"), optionValue ("restart-ms"), optionValue ("block-ms"), unit);
            chosen.failed())
        {
            std::fprintf (stderr, "tarvexk7-upgrader-demo: %s\n", chosen.getErrorMessage().toRawUTF8());
            setApplicationReturnValue (2);
            quit();
            return;
        }

        const auto hubUnits = optionValue ("hub").getIntValue();

        if (hubUnits > 0)
            hub = std::make_unique<zentor::sim::SimulatedHub> (ports, juce::jmin (hubUnits, 16), unit.config, unit.timings, 1);
        else
            controller = std::make_unique<zentor::sim::SimulatedController> (ports, unit.config);

        if (controller != nullptr)
            controller->setFaultPlan (unit.timings);

        const auto server = optionValue ("server");
        platform.firmwareServerBaseUrl = server.isNotEmpty() ? server : "http://127.0.0.1:8765/";
        reportFile = optionValue ("report");
        FirmwareUpgraderApp::initialise (commandLine);
    }

    void shutdown() override
    {
        FirmwareUpgraderApp::shutdown(); // the wizard resets any unit left in its boot-loader

        auto* reported = controller != nullptr ? controller.get() : (hub != nullptr ? &hub->unit (0) : nullptr);

        if (reported != nullptr && reportFile.isNotEmpty())
            zentor::sim::writeReportWhenSettled (*reported, juce::File::getCurrentWorkingDirectory().getChildFile (reportFile));

        controller.reset();
        hub.reset();
    }

private:
    static juce::String lockName()
    {
        const auto name = optionValue ("lock-name");
        return name.isNotEmpty() ? name : juce::String (zentor::sim::kDemoUpgradeLockName);
    }

    zentor::sim::VirtualMidiPorts ports;
    std::unique_ptr<zentor::sim::SimulatedController> controller;
    std::unique_ptr<zentor::sim::SimulatedHub> hub;
    std::unique_ptr<zentor::UpgradeLock> upgradeLock { zentor::makeSystemUpgradeLock (lockName()) };
    zentor::Platform platform { ports, zentor::systemPrompts(), zentor::systemClock(), *upgradeLock, {}, zentor::upgradeLogFolder().getChildFile ("demo") };
    juce::String reportFile;
};

START_JUCE_APPLICATION (DemoApplication)
