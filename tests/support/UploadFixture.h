#pragma once

#include "TestClock.h"
#include "TestImages.h"
#include "TestPlatform.h"
#include "TestPorts.h"
#include "simulator/SimulatedController.h"
#include "wizard/FirmwareUpgradeComponent.h"

#include <gtest/gtest.h>

namespace zentor::testing
{

/** A session's result as a person reads it: its failure's text, or nothing when it flashed. */
inline juce::String failureText (const std::optional<DeviceFailure>& failure)
{
    return failure.has_value() ? juce::String (deviceFailureText (*failure)) : juce::String();
}

/** What a session reported, in order: "status <text>" and "progress <done>/<total>". */
class SessionLog final : public UploadObserver
{
public:
    void uploadStageReached (UploadStage stage) override
    {
        const juce::ScopedLock sl (lock);
        entries.add (juce::String ("status ") + uploadStageText (stage));
        lastStatus = uploadStageText (stage);
    }

    void uploadProgressed (int done, int total) override
    {
        const juce::ScopedLock sl (lock);
        entries.add ("progress " + juce::String (done) + "/" + juce::String (total));
    }

    juce::StringArray getEntries() const
    {
        const juce::ScopedLock sl (lock);
        return entries;
    }

    juce::String getLastStatus() const
    {
        const juce::ScopedLock sl (lock);
        return lastStatus;
    }

private:
    juce::CriticalSection lock;
    juce::StringArray entries;
    juce::String lastStatus;
};

/** A simulated controller waiting in its boot-loader; either an upload session of the test's own
    on its ports, or a wizard whose Activate step opened them. */
struct UploadFixture : public ::testing::Test
{

    explicit UploadFixture (int clockDivisor = 20)
        : clock (clockDivisor),
          platform { ports, prompts, clock, upgradeLock, "https://127.0.0.1:1/" }
    {
        // At every poll of the message loop: what is on show, then the test's own hook.
        clock.onPoll = [this]
        {
            if (observe != nullptr)
                polls.push_back (observe());

            if (onPoll != nullptr)
                onPoll();
        };
    }

    /** What is on show at a poll: the status line and the bar. */
    struct Poll
    {
        juce::String status;
        double progress;
    };

    void plugInBootloader (sim::FaultPlan plan = {})
    {
        sim::ControllerConfig config;
        config.startMode = sim::ControllerMode::bootloader;
        config.restartTimeMs = 0;
        unit = std::make_unique<sim::SimulatedController> (ports, config);
        unit->setFaultPlan (plan);
    }

    /** A session for the supported product, built directly, with the boot-loader's ports open. */
    UploadSession& openSession (const juce::String& portName = kBootloaderPort)
    {
        directSession = std::make_unique<UploadSession> (ports, clock, kSupportedProductId, log);
        directSession->openPorts (portName);
        observe = [this]
        { return Poll { log.getLastStatus(), 0.0 }; };
        return *directSession;
    }

    FirmwareUpgradeComponent& makeWizard()
    {
        wizard = std::make_unique<FirmwareUpgradeComponent> (kSupportedProductId, true, platform);
        watch (*wizard);
        return *wizard;
    }

    /** The clock notes what this wizard shows at every poll. */
    void watch (FirmwareUpgradeComponent& shown)
    {
        observe = [&shown]
        { return Poll { shown.getStatusText(), shown.getProgress() }; };
    }

    /** Runs the wizard's Activate step, choosing the boot-loader's port; returns its engine. */
    UpgradeEngine& activate (const juce::String& portName = kBootloaderPort)
    {
        if (wizard == nullptr)
            makeWizard();

        prompts.chooseDeviceNamed (portName);
        wizard->activateClicked();
        return *wizard->getMidiInputHandler();
    }

    juce::File writeImage (const std::vector<juce::uint8>& bytes, const juce::String& name = "tarvex_k7_kv_test.bin")
    {
        auto file = folder.getFile().getChildFile (name);
        folder.getFile().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    /** The flash holds the image, then erased bytes (0xFF) up to the end of its last block. */
    void expectFlashHolds (const std::vector<juce::uint8>& image) const
    {
        const auto report = unit->getReport();
        const auto blocks = (image.size() + 511) / 512;
        ASSERT_GE (report.flash.size(), blocks * 512);

        for (size_t i = 0; i < image.size(); ++i)
            ASSERT_EQ (report.flash[i], image[i]) << "flash byte " << i;

        for (size_t i = image.size(); i < blocks * 512; ++i)
            ASSERT_EQ (report.flash[i], 0xFF) << "filler byte " << i;

        EXPECT_TRUE (report.protocolErrors.isEmpty()) << report.protocolErrors.joinIntoString ("; ");
    }

    void TearDown() override
    {
        observe = nullptr;
        onPoll = nullptr;
        directSession.reset();
        wizard.reset();
        unit.reset();
    }

    sim::VirtualMidiPorts ports;
    std::unique_ptr<sim::SimulatedController> unit;
    ScriptedPrompts prompts;
    TestClock clock;
    TestUpgradeLock upgradeLock;
    std::function<Poll()> observe;
    std::function<void()> onPoll;
    std::vector<Poll> polls;
    Platform platform;
    SessionLog log;
    std::unique_ptr<UploadSession> directSession;
    std::unique_ptr<FirmwareUpgradeComponent> wizard;
    juce::TemporaryFile folder;
};

} // namespace zentor::testing
