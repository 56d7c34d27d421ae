#pragma once

#include "simulator/SimulatedController.h"
#include "support/TestPlatform.h"
#include "transfer/MidiInputHandler.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zentor::testing
{

/** A clock that also notes, at every poll of the message loop, what the wizard shows. */
class RecordingClock final : public Clock
{
public:
    explicit RecordingClock (int divisor) : inner (divisor) {}

    struct Poll
    {
        juce::String status;
        double progress;
    };

    void sleep (int ms) override { inner.sleep (ms); }

    bool runMessageLoop (int ms, const std::function<bool()>& done) override
    {
        if (wizard != nullptr)
            polls.push_back ({ wizard->getStatusText(), wizard->getProgress() });

        if (onPoll != nullptr)
            onPoll();

        return inner.runMessageLoop (ms, done);
    }

    /** The distinct (status, progress) pairs in the order they were first seen. */
    std::vector<Poll> stages() const
    {
        std::vector<Poll> result;

        for (const auto& p : polls)
            if (result.empty() || result.back().status != p.status || result.back().progress != p.progress)
                result.push_back (p);

        return result;
    }

    FirmwareUpgradeComponent* wizard = nullptr;
    std::function<void()> onPoll;
    std::vector<Poll> polls;

private:
    ScaledClock inner;
};

/** A simulated controller waiting in its boot-loader, and a wizard whose Activate step has
    opened the boot-loader's ports. */
struct UploadFixture : public ::testing::Test
{
    explicit UploadFixture (int clockDivisor = 20)
        : clock (clockDivisor),
          platform { ports, prompts, clock, "https://127.0.0.1:1/" }
    {
    }

    void plugInBootloader (sim::FaultPlan plan = {})
    {
        sim::ControllerConfig config;
        config.startMode = sim::ControllerMode::bootloader;
        config.restartTimeMs = 0;
        unit = std::make_unique<sim::SimulatedController> (ports, config);
        unit->setFaultPlan (plan);
    }

    FirmwareUpgradeComponent& makeWizard()
    {
        wizard = std::make_unique<FirmwareUpgradeComponent> (kSupportedProductId, true, platform);
        clock.wizard = wizard.get();
        return *wizard;
    }

    /** Runs the Activate step, choosing the boot-loader's port; returns the upload session. */
    FirmwareUpgradeComponent::MidiInputHandler& activate (const juce::String& portName = "Zentor firmware upgrade")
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

    static std::vector<juce::uint8> makeImage (int size, int seed = 1)
    {
        std::vector<juce::uint8> bytes ((size_t) size);
        juce::Random random (seed);

        for (auto& b : bytes)
            b = (juce::uint8) random.nextInt (256);

        return bytes;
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
        wizard.reset();
        unit.reset();
        debugMode = false;
    }

    sim::VirtualMidiPorts ports;
    std::unique_ptr<sim::SimulatedController> unit;
    ScriptedPrompts prompts;
    RecordingClock clock;
    Platform platform;
    std::unique_ptr<FirmwareUpgradeComponent> wizard;
    juce::TemporaryFile folder;
};

} // namespace zentor::testing
