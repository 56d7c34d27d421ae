/*
 * Checks how long the window keeps the upgrade lock after a successful flash. flashUnit takes a
 * simulated unit through connect, erase, activate, load and upgrade, and returns while the unit is
 * still restarting. The tests then watch the lock until the unit's normal port is listed again, or
 * end the wait early by closing the window or clicking Connect.
 */
#include "ConnectionFixture.h"
#include "TestImages.h"

using namespace zentor;
using namespace zentor::testing;

namespace
{

/** A unit flashed through the window, whose restart into its new firmware takes long enough to
    look at the lock meanwhile. */
struct FlashedUnitReturn : public ConnectionFixture
{
    static constexpr int kRestartMs = 2500;

    sim::SimulatedController& flashUnit()
    {
        sim::ControllerConfig config;
        config.restartTimeMs = kRestartMs;
        auto& unit = plugInUnit (config);
        makeWizard();
        connectAndErase (unit);
        activate (kBootloaderPort);

        // Round brackets give 700 bytes of 0x5a, which is two blocks of 512 with the second partly
        // filled.
        std::vector<juce::uint8> image (700, 0x5a);
        imageFile.getFile().replaceWithData (image.data(), image.size());
        loadImageFile (*wizard->getMidiInputHandler(), imageFile.getFile());
        wizard->upgradeClicked();
        return unit;
    }

    bool unitListed() { return ports.getOutputNames().contains (kUnitPort); }

    /** Runs the message loop until `done` holds or `ms` have passed. */
    bool runUntil (int ms, const std::function<bool()>& done)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

        while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        // Asked once more after the loop, so a condition met during the last 10 ms slice still
        // counts.
        return done();
    }

    juce::TemporaryFile imageFile { ".bin" };
};

} // namespace

TEST_F (FlashedUnitReturn, TheWindowHoldsTheLockUntilItsUnitIsBack)
{
    auto& unit = flashUnit();
    ASSERT_NE (prompts.lastMessageBox(), nullptr);
    ASSERT_EQ (prompts.lastMessageBox()->title, "Firmware Upgrade Success");
    ASSERT_FALSE (unitListed()) << "the unit is still restarting";
    EXPECT_TRUE (upgradeLock.isHeld()) << "no other program may take the lock while the unit restarts";

    // Another unit in its boot-loader, plugged in meanwhile, is not taken for this one coming back.
    plugInUnitInBootloader ("Zentor firmware upgrade 2");
    // Here false is the pass: the lock was still held after 200 ms, far short of the 2500 ms
    // restart.
    EXPECT_FALSE (runUntil (200, [this]
                            { return ! upgradeLock.isHeld(); }));

    ASSERT_TRUE (runUntil (kRestartMs * 4, [this]
                           { return ! upgradeLock.isHeld(); }))
        << "the lock is let go once the unit is back";
    EXPECT_TRUE (unitListed());
    EXPECT_EQ (unit.getMode(), sim::ControllerMode::normal);
}

TEST_F (FlashedUnitReturn, AQuitOrANewConnectEndsTheWait)
{
    for (const auto ending : { "quit", "connect" })
    {
        SCOPED_TRACE (ending);
        // Each round plugs in a fresh unit under the same port name, so the previous one must go
        // first.
        units.clear();
        upgradeLock.release();
        flashUnit();
        ASSERT_FALSE (unitListed());
        ASSERT_TRUE (upgradeLock.isHeld());

        if (juce::String (ending) == "quit")
        {
            closeWizard();
        }
        else
        {
            // The port dialog is dismissed, so clicking Connect is by itself enough to end the
            // wait.
            connect (nullptr);
            EXPECT_EQ (wizard->getCurrentStep(), -1);
        }

        EXPECT_FALSE (upgradeLock.isHeld());
        EXPECT_FALSE (unitListed()) << "the end of the wait did not wait for the unit";
        closeWizard();
    }
}
