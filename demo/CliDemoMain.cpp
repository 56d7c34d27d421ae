// The command-line upgrader on a simulated TarvexK7 (virtual MIDI ports) and a local firmware
// server, for trying it without a controller:
//
//   tarvexk7-upgrade-demo [--server=URL] [--report=FILE] [--unit=KIND] [--restart-ms=N]
//                         [--block-ms=N] [--lock-name=NAME] [--units=N | --hub=N] COMMAND [OPTIONS]
//
// Without --server the demo starts demo/catalogue_server.py itself (two versions of a sample image,
// plain HTTP on 127.0.0.1) and stops it at the end. --report writes what the simulated controller
// went through (its flash, the frames and resets it received) as JSON when the command has ended.
// --unit, --restart-ms and --block-ms choose the simulated unit (simulator/DemoController.h): for example
// --unit=interrupted, a unit left in its boot-loader by an interrupted upgrade, to try --recover.
// --units=N plays a station's operator instead (for `station`): N units of that kind, plugged in one
// after another as the station asks, the third failing its write; --report then writes the reports
// of all of them, as a JSON array. --hub=N plays an operator with a hub of N such units instead (for
// `station --parallel`): the whole hub plugged in at once (half a second), the second unit failing its
// write, and the hub pulled out (0.3 s) once every unit's line has said so.

#include "cli/ConsoleProgram.h"
#include "cli/StdioStreams.h"
#include "platform/LogFolder.h"
#include "platform/ProcessSafety.h"
#include "simulator/DemoController.h"
#include "simulator/SimulatedController.h"
#include "simulator/SimulatedHub.h"
#include "simulator/SimulatedOperator.h"

#include <atomic>

namespace
{

/** Takes "--name=value" out of the arguments. */
juce::String takeOption (juce::StringArray& args, const juce::String& name)
{
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i].startsWith ("--" + name + "="))
        {
            const auto value = args[i].fromFirstOccurrenceOf ("=", false, false);
            args.remove (i);
            return value;
        }
    }

    return {};
}

/** A station's units: the third fails its write (its boot-loader answers a block with a wrong code). */
std::vector<zentor::sim::SimulatedOperator::Unit> stationUnits (int count, const zentor::sim::DemoUnit& demoUnit)
{
    std::vector<zentor::sim::SimulatedOperator::Unit> units;

    for (int i = 0; i < count; ++i)
    {
        auto plan = demoUnit.timings;

        if (i == 2)
            plan.replyFaults.push_back ({ zentor::sim::FrameKind::block, 20, zentor::sim::ReplyFault::Action::wrongCode, 0, 0x05 });

        units.push_back ({ demoUnit.config, plan });
    }

    return units;
}

/** The reports of every unit the operator plugged in, as one JSON array. */
void writeStationReports (const zentor::sim::SimulatedOperator& station, const juce::File& file)
{
    juce::Array<juce::var> reports;

    for (int i = 0; i < station.getPluggedCount(); ++i)
    {
        const auto* unit = station.getUnit (i);
        unit->waitFor ([] (const zentor::sim::ControllerReport& report)
                       { return report.isSettled(); },
                       unit->getConfig().restartTimeMs + 5000);
        reports.add (unit->getReport().toVar());
    }

    file.replaceWithText (juce::JSON::toString (juce::var (reports)));
}

/** demo/catalogue_server.py in a child process, for as long as the command runs. */
class CatalogueServer final
{
public:
    CatalogueServer()
    {
        const auto script = juce::File (UPGRADER_SOURCE_DIR).getChildFile ("demo/catalogue_server.py");
        const auto portFile = site.getChildFile ("port");
        site.createDirectory();

        // The server removes the site when it ends, which it does when this program is gone,
        // however it ended.
        if (! process.start (juce::StringArray { "python3", script.getFullPathName(), "--root", site.getFullPathName(),
                                                 "--port-file", portFile.getFullPathName(), "--remove-root" },
                             0))
            return;

        for (int i = 0; i < 200 && ! portFile.existsAsFile(); ++i)
            juce::Thread::sleep (25);

        if (portFile.existsAsFile())
            baseUrl = "http://127.0.0.1:" + portFile.loadFileAsString().trim() + "/";
    }

    ~CatalogueServer()
    {
        process.kill();
        site.deleteRecursively();
    }

    juce::String baseUrl;

private:
    juce::File site { juce::File::createTempFile ("tarvexk7-demo-site") };
    juce::ChildProcess process;

    JUCE_DECLARE_NON_COPYABLE (CatalogueServer)
};

} // namespace

int main (int argc, char* argv[])
{
    zentor::ensureStandardStreamsOpen();
    juce::ScopedJuceInitialiser_GUI juce;

    auto args = zentor::argumentsOf (argc, argv);
    auto server = takeOption (args, "server");
    const auto reportFile = takeOption (args, "report");
    const auto lockName = takeOption (args, "lock-name");
    const auto unit = takeOption (args, "unit");
    const auto restartMs = takeOption (args, "restart-ms");
    const auto blockMs = takeOption (args, "block-ms");
    const auto unitCount = takeOption (args, "units");
    const auto hubCount = takeOption (args, "hub");

    zentor::sim::DemoUnit demoUnit;

    if (const auto chosen = zentor::sim::demoUnitFromOptions (unit, restartMs, blockMs, demoUnit); chosen.failed())
    {
        zentor::StdioOutputStream err (stderr);
        err << "tarvexk7-upgrade-demo: " << chosen.getErrorMessage() << "\n";
        return 2;
    }

    std::unique_ptr<CatalogueServer> localServer;

    if (server.isEmpty())
    {
        localServer = std::make_unique<CatalogueServer>();
        server = localServer->baseUrl.isNotEmpty() ? localServer->baseUrl : juce::String ("http://127.0.0.1:8765/");
    }

    if (unitCount.isNotEmpty() && (! unitCount.containsOnly ("0123456789") || unitCount.getIntValue() < 1 || unitCount.getIntValue() > 99))
    {
        zentor::StdioOutputStream err (stderr);
        err << "tarvexk7-upgrade-demo: --units needs a number from 1 to 99\n";
        return 2;
    }

    if (hubCount.isNotEmpty() && (! hubCount.containsOnly ("0123456789") || hubCount.getIntValue() < 1 || hubCount.getIntValue() > 16 || unitCount.isNotEmpty()))
    {
        zentor::StdioOutputStream err (stderr);
        err << "tarvexk7-upgrade-demo: --hub needs a number from 1 to 16, and no --units\n";
        return 2;
    }

    zentor::sim::VirtualMidiPorts ports;
    const auto lock = zentor::makeSystemUpgradeLock (lockName.isNotEmpty() ? lockName : juce::String (zentor::sim::kDemoUpgradeLockName));
    // The demos' logs go to a folder of their own, apart from real upgrades'.
    const auto logFolder = zentor::upgradeLogFolder().getChildFile ("demo");

    if (hubCount.isNotEmpty())
    {
        const auto units = hubCount.getIntValue();
        zentor::sim::SimulatedOperator hub (ports, zentor::sim::SimulatedHub::units (units, demoUnit.config, demoUnit.timings, 1), 500, 300);
        std::atomic<int> done { 0 };
        zentor::CliEnvironment::StationEvents events;
        events.readyForUnit = [&hub] (int)
        { hub.plugAll(); };
        events.unplugAsked = [&hub, &done, units] (int)
        {
            if (++done == units)
                hub.unplugAll();
        };

        const auto status = zentor::runConsoleProgram (args, ports, zentor::systemClock(), *lock, server, logFolder, events);

        if (reportFile.isNotEmpty())
            writeStationReports (hub, juce::File::getCurrentWorkingDirectory().getChildFile (reportFile));

        return status;
    }

    if (unitCount.isNotEmpty())
    {
        // A person's hands: a second or so to plug a unit in, a little less to pull it out.
        zentor::sim::SimulatedOperator station (ports, stationUnits (unitCount.getIntValue(), demoUnit), 900, 600);
        zentor::CliEnvironment::StationEvents events;
        events.readyForUnit = [&station] (int)
        { station.plugNext(); };
        events.unplugAsked = [&station] (int)
        { station.unplugCurrent(); };

        const auto status = zentor::runConsoleProgram (args, ports, zentor::systemClock(), *lock, server, logFolder, events);

        if (reportFile.isNotEmpty())
            writeStationReports (station, juce::File::getCurrentWorkingDirectory().getChildFile (reportFile));

        return status;
    }

    auto controller = std::make_unique<zentor::sim::SimulatedController> (ports, demoUnit.config);
    controller->setFaultPlan (demoUnit.timings);

    const auto status = zentor::runConsoleProgram (args, ports, zentor::systemClock(), *lock, server, logFolder);

    if (reportFile.isNotEmpty())
        zentor::sim::writeReportWhenSettled (*controller, juce::File::getCurrentWorkingDirectory().getChildFile (reportFile));

    controller.reset();
    return status;
}
