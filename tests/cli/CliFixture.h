/*
 * Runs the program's command line inside the test process, against simulated controllers on
 * virtual MIDI ports. A test plugs in its units and sets the fields it cares about, then calls
 * run(), which builds a new environment from them and keeps both output streams in memory for
 * output(), errors() and json(). Units and fields carry over from one run to the next, while the
 * streams start anew.
 */
#pragma once

#include "TestClock.h"
#include "TestImages.h"
#include "TestPorts.h"
#include "TestUpgradeLock.h"
#include "cli/CommandLine.h"
#include "simulator/SimulatedController.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zentor::testing
{

/** The command line in-process over virtual ports, with its streams in memory. */
struct CliRunner
{
    CliRunner() = default;
    // Units are built on the ports and go first, while the other members are still alive; member
    // order alone would destroy them after all but the ports.
    ~CliRunner() { units.clear(); }

    sim::SimulatedController& plugInUnit (sim::ControllerConfig config = {})
    {
        // Held by pointer, so the reference handed out survives further units being added; it ends
        // with units.clear().
        units.push_back (std::make_unique<sim::SimulatedController> (ports, config));
        return *units.back();
    }

    sim::SimulatedController& plugInUnitNamed (const juce::String& portName, const juce::String& upgradePortName)
    {
        sim::ControllerConfig config;
        config.productPortName = portName;
        config.upgradePortName = upgradePortName;
        return plugInUnit (config);
    }

    sim::SimulatedController& plugInUnitInBootloader()
    {
        sim::ControllerConfig config;
        config.startMode = sim::ControllerMode::bootloader;
        config.restartTimeMs = 0;
        return plugInUnit (config);
    }

    /** An image file of `size` random bytes under a name that passes the TarvexK7 rule. */
    juce::File writeImage (int size, const juce::String& name = "Tarvex_K7_KV_2.0.bin", int seed = 7)
    {
        const auto file = folder.getFile().getChildFile (name);
        const auto bytes = makeImage (size, seed);
        folder.getFile().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    int run (const juce::StringArray& args)
    {
        out.reset();
        err.reset();
        // Rebuilt each time, so that every run reads the answer from its beginning.
        input = std::make_unique<juce::MemoryInputStream> (answer.toRawUTF8(), answer.getNumBytesAsUTF8(), true);

        CliEnvironment env (ports, *clock, lock, serverBaseUrl, out, err, *input, interrupted);
        env.outputIsTerminal = outputIsTerminal;
        env.inputIsTerminal = inputIsTerminal;
        env.deadlines = deadlines;
        env.logFolder = logDirectory;
        env.stationEvents = stationEvents;
        return runCommandLine (args, env);
    }

    juce::String output() const { return out.toString(); }
    juce::String errors() const { return err.toString(); }

    /** The result document of a --json run. */
    juce::var json() const
    {
        juce::var document;
        const auto parsed = juce::JSON::parse (output(), document);
        // ASSERT cannot be used in a function that returns a value, so the test goes on after a
        // failed parse.
        EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage() << "\n"
                                     << output();
        return document;
    }

    static bool flashHolds (const sim::ControllerReport& report, const juce::File& image)
    {
        juce::MemoryBlock bytes;
        image.loadFileAsData (bytes);
        // The size is checked first so that the comparison cannot run past the flash; what the
        // flash holds beyond the image is not compared.
        return report.flash.size() >= bytes.getSize()
            && std::equal (report.flash.begin(), report.flash.begin() + (std::ptrdiff_t) bytes.getSize(),
                           static_cast<const juce::uint8*> (bytes.getData()));
    }

    sim::VirtualMidiPorts ports;
    std::vector<std::unique_ptr<sim::SimulatedController>> units;
    std::unique_ptr<Clock> ownClock;
    // run() uses this pointer: a clock placed in ownClock takes effect only once this points to
    // it.
    Clock* clock = &systemClock();
    TestUpgradeLock lock;
    juce::String serverBaseUrl { "https://127.0.0.1:1/" };
    juce::MemoryOutputStream out, err;
    juce::String answer;
    std::unique_ptr<juce::MemoryInputStream> input;
    bool outputIsTerminal = false;
    bool inputIsTerminal = false;
    // Atomic because a test may set it from another thread during run(), which does not clear it.
    std::atomic<bool> interrupted { false };
    CliDeadlines deadlines;
    juce::File logDirectory; // none: no log
    CliEnvironment::StationEvents stationEvents;
    juce::TemporaryFile folder;

    JUCE_DECLARE_NON_COPYABLE (CliRunner)
};

struct CliFixture : public ::testing::Test,
                    public CliRunner
{
    void TearDown() override { units.clear(); }
};

} // namespace zentor::testing
