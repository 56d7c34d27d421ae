// The upgrader's own application code, with a simulated TarvexK7 plugged into virtual MIDI ports
// instead of the system's, and the firmware catalogue read from a local server. For trying the
// whole upgrade without a controller.
//
//   tarvexk7-upgrader-demo --server=http://127.0.0.1:PORT/ [--report=FILE]
//
// --report writes what the simulated controller went through (its flash, the frames and resets it
// received) as JSON when the program ends.

#include "app/FirmwareUpgraderApp.h"
#include "simulator/DemoController.h"
#include "simulator/SimulatedController.h"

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

class DemoApplication final : public FirmwareUpgraderApp
{
public:
    DemoApplication()
        : FirmwareUpgraderApp (platform)
    {
        controller->setFaultPlan (zentor::sim::demoControllerTimings());
    }

    void initialise (const juce::String& commandLine) override
    {
        const auto server = optionValue ("server");
        platform.firmwareServerBaseUrl = server.isNotEmpty() ? server : "http://127.0.0.1:8765/";
        reportFile = optionValue ("report");
        FirmwareUpgraderApp::initialise (commandLine);
    }

    void shutdown() override
    {
        FirmwareUpgraderApp::shutdown(); // the wizard resets any unit left in its boot-loader

        if (reportFile.isNotEmpty())
        {
            // A unit told to reset is restarting; report it once it is back.
            controller->waitFor ([] (const auto& report)
                                 { return report.mode != zentor::sim::ControllerMode::restarting; },
                                 5000);
            controller->writeReport (juce::File::getCurrentWorkingDirectory().getChildFile (reportFile));
        }

        controller.reset();
    }

private:
    zentor::sim::VirtualMidiPorts ports;
    std::unique_ptr<zentor::sim::SimulatedController> controller { std::make_unique<zentor::sim::SimulatedController> (ports, zentor::sim::demoControllerConfig()) };
    zentor::Platform platform { ports, zentor::systemPrompts(), zentor::systemClock(), {} };
    juce::String reportFile;
};

START_JUCE_APPLICATION (DemoApplication)
