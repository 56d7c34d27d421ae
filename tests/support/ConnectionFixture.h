#pragma once

#include "ScriptedPrompts.h"
#include "TestClock.h"
#include "TestPorts.h"
#include "TestUpgradeLock.h"
#include "simulator/ControllerMessages.h"
#include "simulator/SimulatedController.h"
#include "wizard/FirmwareUpgradeComponent.h"

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>

namespace juce
{

/** Readable failure messages for lists of names. */
inline void PrintTo (const StringArray& strings, std::ostream* stream)
{
    *stream << "{ ";

    for (int i = 0; i < strings.size(); ++i)
        *stream << (i > 0 ? ", \"" : "\"") << strings[i].replace ("\n", "\\n") << "\"";

    *stream << " }";
}

} // namespace juce

namespace zentor::testing
{

/** One shared, ordered record of what the app sent to logged ports and of the pauses it took, so
    that a test can see how sends and pauses interleave. Written from the message thread only. */
class EventLog
{
public:
    void add (const juce::String& entry)
    {
        const std::lock_guard<std::mutex> guard (lock);
        events.add (entry);
    }

    juce::StringArray entries() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return events;
    }

    /** The entries that start with this prefix, the prefix removed. */
    juce::StringArray entriesOf (const juce::String& prefix) const
    {
        juce::StringArray result;

        for (const auto& entry : entries())
            if (entry.startsWith (prefix))
                result.add (entry.substring (prefix.length()));

        return result;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        events.clear();
    }

private:
    mutable std::mutex lock;
    juce::StringArray events;
};

/** A device behind a plain virtual port that notes every message as "<label>: F0 1D ...". Given
    the ports, it behaves like a boot-loader that restarts as soon as it has a whole reset frame:
    its port leaves the list right after the frame's last message. */
class LoggingDevice final : public sim::VirtualDevice
{
public:
    LoggingDevice (EventLog& logToUse, juce::String labelToUse, sim::VirtualMidiPorts* portsToLeave = nullptr)
        : log (logToUse),
          label (std::move (labelToUse)),
          ports (portsToLeave)
    {
    }

    void handleMessageFromApp (sim::EndpointId endpoint, const juce::MidiMessage& message) override
    {
        log.add (label + ": " + sim::toHexString (message));

        if (ports != nullptr && ++messages == 17)
            ports->unplug (endpoint);
    }

private:
    EventLog& log;
    const juce::String label;
    sim::VirtualMidiPorts* const ports;
    int messages = 0;
};

/** Virtual MIDI ports, simulated units on them, and the wizard as the content of a document window
    (never put on the screen), so that the window title can be read as the user would see it. */
struct ConnectionFixture : public ::testing::Test
{
    static constexpr const char* kProductTitle = "Firmware Upgrade: TarvexK7 (Kestrin Vale)";

    explicit ConnectionFixture (int clockDivisor = 20)
        : clock (clockDivisor),
          platform { ports, prompts, clock, upgradeLock, "https://127.0.0.1:1/" }
    {
        // Each pause is noted with the window's title at that moment, as the user would see it.
        clock.noteAtPause = [this]
        { return window != nullptr ? window->getName() : juce::String(); };
    }

    /** From now on every pause goes into the event log too, as "pause <ms>". */
    void logPauses (bool shouldLog = true)
    {
        if (shouldLog)
            clock.onPause = [this] (int ms)
            { log.add ("pause " + juce::String (ms)); };
        else
            clock.onPause = nullptr;
    }

    sim::SimulatedController& plugInUnit (sim::ControllerConfig config = {})
    {
        units.push_back (std::make_unique<sim::SimulatedController> (ports, config));
        return *units.back();
    }

    sim::SimulatedController& plugInUnitInBootloader (const juce::String& upgradePortName = kBootloaderPort)
    {
        sim::ControllerConfig config;
        config.startMode = sim::ControllerMode::bootloader;
        config.upgradePortName = upgradePortName;
        config.restartTimeMs = 0;
        return plugInUnit (config);
    }

    /** A plain port whose device logs what it receives under `label`. */
    sim::EndpointId addLoggedPort (const juce::String& name, const juce::String& label, bool refusing = false)
    {
        auto layout = sim::EndpointLayout::named (name);
        layout.refusesToOpen = refusing;
        return ports.plugIn (layout, std::make_shared<LoggingDevice> (log, label));
    }

    FirmwareUpgradeComponent& makeWizard (ProductId initial = kUnknownProductId)
    {
        window = std::make_unique<juce::DocumentWindow> ("TarvexK7 (Kestrin Vale) Upgrader V1.11", juce::Colours::lightgrey,
                                                         juce::DocumentWindow::closeButton, false);
        wizard = new FirmwareUpgradeComponent (initial, true, platform);
        window->setContentOwned (wizard, true);
        return *wizard;
    }

    /** Destroys the window and with it the wizard, as the application's shutdown does. */
    void closeWizard()
    {
        wizard = nullptr;
        window.reset();
    }

    juce::String title() const { return window->getName(); }

    /** The captions of the enabled step buttons, e.g. "Connect, Erase". */
    juce::String enabledSteps() const
    {
        juce::StringArray enabled;

        for (int i = 0; i < kStepCount; ++i)
            if (wizard->getStepButton (i).isEnabled())
                enabled.add (wizard->getStepButton (i).getButtonText());

        return enabled.joinIntoString (", ");
    }

    /** Every port the app holds open, as "in:<name>" and "out:<name>". */
    juce::StringArray heldPorts()
    {
        juce::StringArray names = ports.getInputNames();
        names.addArray (ports.getOutputNames());
        names.removeDuplicates (false);

        juce::StringArray held;

        for (const auto& name : names)
        {
            for (int i = 0; i < ports.countOpenInputs (name); ++i)
                held.add ("in:" + name);

            for (int i = 0; i < ports.countOpenOutputs (name); ++i)
                held.add ("out:" + name);
        }

        return held;
    }

    /** Runs Connect, choosing `name` in the dialog (or dismissing it when `name` is null). */
    void connect (const char* name)
    {
        if (name == nullptr)
            prompts.dismissDeviceDialog();
        else
            prompts.chooseDeviceNamed (name);

        wizard->connectClicked();
    }

    void activate (const char* name)
    {
        if (name == nullptr)
            prompts.dismissDeviceDialog();
        else
            prompts.chooseDeviceNamed (name);

        wizard->activateClicked();
    }

    /** Connect and Erase with the unit, which then waits in its boot-loader. */
    void connectAndErase (sim::SimulatedController& unit)
    {
        connect (kUnitPort);
        ASSERT_EQ (wizard->getCurrentStep(), 0);
        wizard->eraseClicked();
        ASSERT_EQ (wizard->getCurrentStep(), 1);
        ASSERT_TRUE (unit.waitForMode (sim::ControllerMode::bootloader));
    }

    void TearDown() override
    {
        // The test's hooks may look at the wizard; the shutdown below must not run them.
        clock.afterPause = nullptr;
        clock.onPause = nullptr;
        prompts.onDeviceDialog = nullptr;
        closeWizard();
        units.clear();
    }

    sim::VirtualMidiPorts ports;
    EventLog log;
    ScriptedPrompts prompts;
    TestClock clock;
    TestUpgradeLock upgradeLock;
    Platform platform;
    std::vector<std::unique_ptr<sim::SimulatedController>> units;
    std::unique_ptr<juce::DocumentWindow> window;
    FirmwareUpgradeComponent* wizard = nullptr; // owned by the window
};

/** The raw bytes of a message as "F0 1D ...". */
inline juce::String hexOf (const juce::MidiMessage& message)
{
    return sim::toHexString (message);
}

} // namespace zentor::testing
