// Times a whole upload session of the largest image against the simulated controller, for several
// service times per frame, and compares it with what the device itself allows: its service times,
// the frames' own pauses and the time it takes to hand the messages over. Also measures the CPU the
// upgrader uses while it waits out a reply that never comes. Then a whole command-line upgrade, a
// station upgrading five units one after another, and eight units upgraded one at a time against the
// same eight on a hub, upgraded together by the parallel station.

#include "cli/CommandLine.h"
#include "device/UpgradeSafety.h"
#include "device/UploadSession.h"
#include "simulator/SimulatedController.h"
#include "simulator/SimulatedHub.h"
#include "simulator/SimulatedOperator.h"

#include <sys/resource.h>

#include <cstdio>

using namespace zentor;

namespace
{

constexpr int kImageSize = UploadSession::kMaxImageSize;
constexpr int kBlocks = (kImageSize + 511) / 512;
constexpr int kCommandFrames = 3; // connect, erase, reset

constexpr const char* kBootloaderPort = "Zentor firmware upgrade";

/** The session's reports go nowhere: only its time counts. */
class Unobserved final : public UploadObserver
{
public:
    void uploadStageReached (UploadStage) override {}
    void uploadProgressed (int, int) override {}
};

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
        + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1.0e6;
}

juce::MemoryBlock makeImage()
{
    juce::MemoryBlock data ((size_t) kImageSize);
    juce::Random random (7);

    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char) random.nextInt (256);

    return data;
}

/** The time the frames take to hand over, pauses excluded: the same messages, sent to nobody. */
double sendingSeconds (const UploadSession& session)
{
    sim::VirtualMidiPorts ports;
    ports.addPort ("sink");
    auto output = openOutputNamed (ports, "sink");
    const auto* image = reinterpret_cast<const juce::uint8*> (session.getImageData());

    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (int block = 0; block < kBlocks; ++block)
    {
        const auto frame = makeBlockFrame (block, image, kImageSize);
        sendFrame (*output, frame.data(), frame.size(), 0, systemClock());
    }

    for (int i = 0; i < kCommandFrames; ++i)
    {
        const auto frame = makeCommandFrame (kConnectFrame, 0);
        sendFrame (*output, frame.data(), frame.size(), 0, systemClock());
    }

    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

struct Run
{
    int serviceMs;
    double wallSeconds;
    double limitSeconds;
    bool ok;
};

Run timeSession (int serviceMs, const juce::MemoryBlock& image)
{
    sim::VirtualMidiPorts ports;

    sim::ControllerConfig config;
    config.startMode = sim::ControllerMode::bootloader;
    config.restartTimeMs = 0;
    auto unit = std::make_unique<sim::SimulatedController> (ports, config);

    sim::FaultPlan plan;
    plan.commandServiceMs = serviceMs;
    plan.blockServiceMs = serviceMs;
    unit->setFaultPlan (plan);

    Unobserved observer;
    auto session = std::make_unique<UploadSession> (ports, systemClock(), kSupportedProductId, observer);
    session->openPorts (kBootloaderPort);
    session->setImage (image);

    const auto pauses = (17 * kConnectPauseMs + 17 * kErasePauseMs + 17 * kResetPauseMs) / 1000.0;
    const auto service = (kBlocks + kCommandFrames) * serviceMs / 1000.0;
    const auto limit = service + pauses + sendingSeconds (*session);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto failure = session->uploadFirmware();
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    session.reset();
    unit.reset();
    return { serviceMs, wall, limit, ! failure.has_value() };
}

/** The image as a file under a name the command line takes, in `folder`. */
juce::File writeImageFile (const juce::TemporaryFile& folder, const juce::MemoryBlock& image)
{
    folder.getFile().createDirectory();
    const auto file = folder.getFile().getChildFile ("Tarvex_K7_KV_bench.bin");
    file.replaceWithData (image.getData(), image.getSize());
    return file;
}

/** What one command-line upgrade may take at the least: the connect frame no sooner than 1,200 ms
    after the enter-upgrade-mode message and 500 ms after the boot-loader's port appears (one
    restart), then the session's own limit and the restart back. */
double upgradeLimitSeconds (int serviceMs, int restartMs, const juce::MemoryBlock& image)
{
    sim::VirtualMidiPorts ports;
    Unobserved observer;
    UploadSession forLimit (ports, systemClock(), kSupportedProductId, observer);
    forLimit.setImage (image);
    const auto pauses = (17 * kConnectPauseMs + 17 * kErasePauseMs + 17 * kResetPauseMs) / 1000.0;
    const auto service = (kBlocks + kCommandFrames) * serviceMs / 1000.0;
    const auto untilFirstFrame = juce::jmax (kRestartPauseMs, restartMs + kBootloaderSettlePauseMs) / 1000.0;
    return untilFirstFrame + service + pauses + sendingSeconds (forLimit) + restartMs / 1000.0;
}

/** The whole command-line upgrade, from start to exit: restart into the boot-loader, the pauses
    before the first frame, the session, restart back to normal mode, against upgradeLimitSeconds. */
Run timeCommandLine (int serviceMs, int restartMs, const juce::MemoryBlock& image)
{
    const juce::TemporaryFile folder;
    const auto file = writeImageFile (folder, image);

    sim::VirtualMidiPorts ports;
    sim::ControllerConfig config;
    config.restartTimeMs = restartMs;
    auto unit = std::make_unique<sim::SimulatedController> (ports, config);

    sim::FaultPlan plan;
    plan.commandServiceMs = serviceMs;
    plan.blockServiceMs = serviceMs;
    unit->setFaultPlan (plan);

    juce::MemoryOutputStream out, err;
    juce::MemoryInputStream noInput (nullptr, 0, false);
    std::atomic<bool> interrupted { false };
    const auto lock = makeSystemUpgradeLock ("tarvexk7-upgrader-bench");
    CliEnvironment env (ports, systemClock(), *lock, {}, out, err, noInput, interrupted);

    const auto limit = upgradeLimitSeconds (serviceMs, restartMs, image);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto status = runCommandLine ({ "upgrade", file.getFullPathName(), "--yes" }, env);
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    unit.reset();
    return { serviceMs, wall, limit, status == 0 };
}

/** A station upgrading `units` units, plugged and pulled by a simulated operator. Its limit, per
    unit: the operator plugging it in, the command-line upgrade's own limit (the restart into the
    boot-loader and the pauses before the connect frame, the session, the restart back), and the
    operator pulling it out. */
Run timeStation (int units, int serviceMs, int restartMs, int plugMs, int unplugMs, const juce::MemoryBlock& image)
{
    const juce::TemporaryFile folder;
    const auto file = writeImageFile (folder, image);

    sim::VirtualMidiPorts ports;
    std::vector<sim::SimulatedOperator::Unit> plan;

    for (int i = 0; i < units; ++i)
    {
        sim::SimulatedOperator::Unit unit;
        unit.config.restartTimeMs = restartMs;
        unit.plan.commandServiceMs = serviceMs;
        unit.plan.blockServiceMs = serviceMs;
        plan.push_back (unit);
    }

    auto station = std::make_unique<sim::SimulatedOperator> (ports, plan, plugMs, unplugMs);

    juce::MemoryOutputStream out, err;
    juce::MemoryInputStream noInput (nullptr, 0, false);
    std::atomic<bool> interrupted { false };
    const auto lock = makeSystemUpgradeLock ("tarvexk7-upgrader-bench");
    CliEnvironment env (ports, systemClock(), *lock, {}, out, err, noInput, interrupted);
    env.stationEvents.readyForUnit = [&station] (int)
    { station->plugNext(); };
    env.stationEvents.unplugAsked = [&station] (int)
    { station->unplugCurrent(); };

    const auto perUnit = (plugMs + unplugMs) / 1000.0 + upgradeLimitSeconds (serviceMs, restartMs, image);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto status = runCommandLine ({ "station", file.getFullPathName(), "--yes", "--count", juce::String (units) }, env);
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    station.reset();
    return { serviceMs, wall, perUnit * units, status == 0 };
}

/** The same units on a hub, upgraded together by the parallel station: the operator plugs the whole
    hub in once (every unit within the plug time) and pulls it out once every unit's line is out.
    Timed until the hub is out; ok when every unit was upgraded and holds the whole image. */
Run timeParallelStation (int units, int serviceMs, int restartMs, int plugMs, int unplugMs, const juce::MemoryBlock& image)
{
    const juce::TemporaryFile folder;
    const auto file = writeImageFile (folder, image);

    sim::VirtualMidiPorts ports;
    sim::ControllerConfig config;
    config.restartTimeMs = restartMs;
    sim::FaultPlan plan;
    plan.commandServiceMs = serviceMs;
    plan.blockServiceMs = serviceMs;
    auto hub = std::make_unique<sim::SimulatedOperator> (ports, sim::SimulatedHub::units (units, config, plan), plugMs, unplugMs);

    juce::MemoryOutputStream out, err;
    juce::MemoryInputStream noInput (nullptr, 0, false);
    std::atomic<bool> interrupted { false };
    std::atomic<int> done { 0 };
    juce::WaitableEvent pulled;
    const auto lock = makeSystemUpgradeLock ("tarvexk7-upgrader-bench");
    CliEnvironment env (ports, systemClock(), *lock, {}, out, err, noInput, interrupted);
    env.stationEvents.readyForUnit = [&hub] (int)
    { hub->plugAll(); };
    env.stationEvents.unplugAsked = [&] (int)
    {
        if (++done == units)
        {
            hub->unplugAll();
            hub->after (unplugMs, [&pulled]
                        { pulled.signal(); });
        }
    };

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto status = runCommandLine ({ "station", file.getFullPathName(), "--parallel", "--yes", "--count", juce::String (units) }, env);
    pulled.wait (10000);
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    auto whole = status == 0;

    for (int i = 0; i < units; ++i)
    {
        const auto report = hub->getUnit (i)->getReport();
        whole = whole && report.flash.size() >= image.getSize()
            && std::equal (report.flash.begin(), report.flash.begin() + (std::ptrdiff_t) image.getSize(), static_cast<const juce::uint8*> (image.getData()));
    }

    hub.reset();
    return { serviceMs, wall, 0.0, whole };
}

double cpuWhileWaitingForNothing()
{
    sim::VirtualMidiPorts ports;
    ports.addPort (kBootloaderPort); // a port that never answers
    Unobserved observer;
    UploadSession session (ports, systemClock(), kSupportedProductId, observer);
    session.openPorts (kBootloaderPort);
    session.setImage (makeImage());

    const auto cpuStart = cpuSeconds();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    session.uploadFirmware(); // the connect wait runs out: 180 polls of 33 ms
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const auto cpu = cpuSeconds() - cpuStart;

    std::printf ("waiting for a reply that never comes: %.2f s of wall time, %.3f s of CPU (%.1f %% of one core)\n",
                 wall, cpu, 100.0 * cpu / wall);
    return cpu / wall;
}

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto image = makeImage();

    std::printf ("whole session, %d-byte image (%d blocks), against the simulated controller\n", kImageSize, kBlocks);
    std::printf ("%10s %10s %12s %8s\n", "service", "wall (s)", "limit (s)", "ratio");

    bool allOk = true;

    for (const auto serviceMs : { 0, 2, 10 })
    {
        const auto run = timeSession (serviceMs, image);
        allOk &= run.ok;
        std::printf ("%7d ms %10.3f %12.3f %8.2f%s\n", run.serviceMs, run.wallSeconds, run.limitSeconds,
                     run.wallSeconds / run.limitSeconds, run.ok ? "" : "  (session failed)");
    }

    constexpr int kRestartMs = 300;
    std::printf ("\nwhole command-line upgrade (tarvexk7-upgrade upgrade FILE --yes), %d-byte image, restarts of %d ms\n",
                 kImageSize, kRestartMs);
    std::printf ("%10s %10s %12s %8s\n", "service", "wall (s)", "limit (s)", "ratio");

    const auto cli = timeCommandLine (10, kRestartMs, image);
    allOk &= cli.ok;
    std::printf ("%7d ms %10.3f %12.3f %8.2f%s\n", cli.serviceMs, cli.wallSeconds, cli.limitSeconds,
                 cli.wallSeconds / cli.limitSeconds, cli.ok ? "" : "  (upgrade failed)");

    constexpr int kStationUnits = 5, kPlugMs = 500, kUnplugMs = 300;
    std::printf ("\nstation (tarvexk7-upgrade station FILE --yes --count %d), %d units, restarts of %d ms, "
                 "the operator plugging in %d ms and pulling out %d ms\n",
                 kStationUnits, kStationUnits, kRestartMs, kPlugMs, kUnplugMs);
    std::printf ("%10s %10s %12s %8s %14s\n", "service", "wall (s)", "limit (s)", "ratio", "units/minute");

    const auto station = timeStation (kStationUnits, 10, kRestartMs, kPlugMs, kUnplugMs, image);
    allOk &= station.ok;
    std::printf ("%7d ms %10.3f %12.3f %8.2f %14.1f%s\n", station.serviceMs, station.wallSeconds, station.limitSeconds,
                 station.wallSeconds / station.limitSeconds, 60.0 * kStationUnits / station.wallSeconds,
                 station.ok ? "" : "  (station failed)");

    constexpr int kHubUnits = 8;
    constexpr double kParallelGoal = 6.0;
    std::printf ("\n%d units, restarts of %d ms, 10 ms per frame: one at a time (each plugged in %d ms and pulled out %d ms), "
                 "then together on a hub (plugged in once, all within %d ms, pulled out once, %d ms)\n",
                 kHubUnits, kRestartMs, kPlugMs, kUnplugMs, kPlugMs, kUnplugMs);
    std::printf ("%22s %10s %14s\n", "", "wall (s)", "units/minute");

    const auto oneAtATime = timeStation (kHubUnits, 10, kRestartMs, kPlugMs, kUnplugMs, image);
    const auto together = timeParallelStation (kHubUnits, 10, kRestartMs, kPlugMs, kUnplugMs, image);
    const auto ratio = oneAtATime.wallSeconds / together.wallSeconds;
    allOk &= oneAtATime.ok && together.ok && ratio >= kParallelGoal;
    std::printf ("%22s %10.3f %14.1f%s\n", "station", oneAtATime.wallSeconds, 60.0 * kHubUnits / oneAtATime.wallSeconds,
                 oneAtATime.ok ? "" : "  (station failed)");
    std::printf ("%22s %10.3f %14.1f%s\n", "station --parallel", together.wallSeconds, 60.0 * kHubUnits / together.wallSeconds,
                 together.ok ? "" : "  (a unit failed, or a flash is not whole)");
    std::printf ("parallel / one at a time: %.2f times the units per minute (goal: at least %.0f)\n", ratio, kParallelGoal);

    cpuWhileWaitingForNothing();
    return allOk ? 0 : 1;
}
