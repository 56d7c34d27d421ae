/*
 * Checks which mode a unit comes up in when its flash may lack a complete application, and how the
 * demo options select such units. The upgrade tests start the unit in its boot-loader, write some
 * blocks through an AppSide, then reset and power-cycle it. The others make the unit erased from
 * the start or keep its boot-loader from appearing. Size 0 in the configuration turns the
 * completeness check off.
 */
#include "ControllerTestSupport.h"

#include "simulator/DemoController.h"

#include <gtest/gtest.h>

namespace zentor::sim::test
{

// A unit told the size of a complete application starts in its boot-loader, at a reset as at
// power-up, while its flash does not hold one: what a user meets after an interrupted upgrade.

namespace
{

using Mode = ControllerMode;

constexpr int kApplicationSize = 2000; // four blocks, the last one partly used

/** Connect, erase and the first `blocks` blocks, each answered, through the unit's boot-loader. */
void writeBlocks (AppSide& app, int blocks)
{
    app.send (connectFrame());
    app.send (eraseFrame187());

    for (int block = 0; block < blocks; ++block)
        app.send (blockFrame (block, blockData (block)));

    // One reply each for connect and erase, and one per block. The ASSERT macro needs a function
    // returning void, and a failure leaves this helper but not the test that called it.
    ASSERT_TRUE (app.waitForMessages (static_cast<size_t> (2 + blocks)));
}

ControllerConfig truthfulConfig (Mode startMode = Mode::bootloader)
{
    auto config = fastConfig (startMode);
    config.completeApplicationSize = kApplicationSize;
    return config;
}

} // namespace

TEST (IncompleteApplication, AResetOrAPowerCycleStartsTheBootloaderUntilEveryBlockIsWritten)
{
    struct Case
    {
        const char* what;
        int completeApplicationSize;
        // Blocks have 512 bytes, so three reach 1536 of the 2000 and the fourth completes the
        // application. Writing a fifth must not make it incomplete again.
        int blocksWritten;
        Mode afterReset;
    };

    // clang-format off
    const Case cases[] {
        { "erased, nothing written",       kApplicationSize, 0, Mode::bootloader },
        { "two of four blocks",            kApplicationSize, 2, Mode::bootloader },
        { "three of four blocks",          kApplicationSize, 3, Mode::bootloader },
        { "every block",                   kApplicationSize, 4, Mode::normal },
        { "more blocks than needed",       kApplicationSize, 5, Mode::normal },
        { "size not set: as it always was", 0,               2, Mode::normal },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VirtualMidiPorts ports;
        // Starting in the boot-loader lets the frames be sent at once, without an enter-upgrade
        // message first.
        auto config = fastConfig (Mode::bootloader);
        config.completeApplicationSize = c.completeApplicationSize;
        SimulatedController unit (ports, config);

        {
            AppSide app (ports, kBootloaderPort);
            writeBlocks (app, c.blocksWritten);
            // Completeness is already known before the reset; the reset merely acts on it. With
            // size 0 the unit counts as complete after any number of blocks, here two.
            EXPECT_EQ (unit.getReport().applicationComplete, c.afterReset == Mode::normal);
            app.send (resetFrame());
            // The reset is answered as well, which makes 3 + blocks replies: with two blocks
            // written, five.
            ASSERT_TRUE (app.waitForMessages (static_cast<size_t> (3 + c.blocksWritten)));
        }

        // The unit was in its boot-loader before the reset, so waiting for that mode alone could
        // succeed before any restart. The second boot-loader start proves that the restart took
        // place; the first was at construction.
        ASSERT_TRUE (unit.waitFor ([] (const ControllerReport& report)
                                   { return report.mode != Mode::bootloader || report.bootloaderStarts == 2; }));
        ASSERT_TRUE (unit.waitForMode (c.afterReset));

        // Switched off and on, it comes up the same way.
        unit.powerCycle();
        // Read without waiting: the new mode must be in place when powerCycle returns.
        EXPECT_EQ (unit.getMode(), c.afterReset);
        EXPECT_EQ (unit.getReport().portName, c.afterReset == Mode::normal ? kUnitPort : kBootloaderPort);
    }
}

TEST (IncompleteApplication, AUnitThatStartsErasedWaitsInItsBootloaderWhateverItIsPluggedInAs)
{
    VirtualMidiPorts ports;
    auto config = truthfulConfig (Mode::normal);
    config.startsErased = true;
    SimulatedController unit (ports, config);

    EXPECT_EQ (unit.getMode(), Mode::bootloader) << "powered up without a complete application";
    EXPECT_FALSE (unit.getReport().applicationComplete);
    EXPECT_EQ (unit.getReport().flash[0], 0xff) << "its flash is erased";

    // Asking for normal mode does not override the check: without a complete application the unit
    // must come up in its boot-loader.
    unit.plugIn (Mode::normal);
    EXPECT_EQ (unit.getMode(), Mode::bootloader);

    // A unit with its application whole may still be held in its boot-loader at power-up.
    SimulatedController whole (ports, truthfulConfig (Mode::normal));
    // Without startsErased the flash counts as holding the application, although no block was ever
    // written to this unit.
    EXPECT_EQ (whole.getMode(), Mode::normal);
    whole.plugIn (Mode::bootloader);
    EXPECT_EQ (whole.getMode(), Mode::bootloader);
}

TEST (IncompleteApplication, AUnitWhoseBootloaderNeverShowsGoesAndStaysAwayUntilPowerCycled)
{
    VirtualMidiPorts ports;
    auto config = fastConfig();
    config.bootloaderNeverAppears = true;
    SimulatedController unit (ports, config);

    AppSide app (ports, kUnitPort);
    // The unit obeys the message and drops its normal port, but no boot-loader port follows.
    app.send (enterUpgradeMode187());

    EXPECT_EQ (unit.getMode(), Mode::restarting);
    // The restart time is 0 here, so a boot-loader that was going to appear would do so well
    // within this wait. The wait has to run out.
    EXPECT_FALSE (unit.waitForMode (Mode::bootloader, 300));
    EXPECT_TRUE (ports.getOutputNames().isEmpty());

    unit.powerCycle();
    EXPECT_EQ (unit.getMode(), Mode::normal);
}

TEST (DemoUnit, OptionsChooseTheUnitOrNameWhatIsWrong)
{
    // Empty strings stand for options not given and must yield the defaults: a normal unit, 600 ms
    // to restart and 10 ms a block. In the rows with ok false the fields after it are fillers that
    // are not compared.
    struct Case
    {
        const char* unit;
        const char* restartMs;
        const char* blockMs;
        bool ok;
        Mode startMode;
        bool startsErased;
        bool bootloaderNeverAppears;
        int restartTimeMs;
        int blockServiceMs;
    };

    // clang-format off
    const Case cases[] {
        { "",              "",     "",    true,  Mode::normal,     false, false, 600,  10 },
        { "normal",        "2500", "40",  true,  Mode::normal,     false, false, 2500, 40 },
        { "interrupted",   "",     "",    true,  Mode::bootloader, true,  false, 600,  10 },
        { "no-bootloader", "0",    "",    true,  Mode::normal,     false, true,  0,    10 },
        { "broken",        "",     "",    false, Mode::normal,     false, false, 0,    0 },
        { "normal",        "-5",   "",    false, Mode::normal,     false, false, 0,    0 },
        { "normal",        "fast", "",    false, Mode::normal,     false, false, 0,    0 },
        { "normal",        "",     "1e3", false, Mode::normal,     false, false, 0,    0 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.unit) + " / " + c.restartMs + " / " + c.blockMs);
        DemoUnit unit;
        const auto result = demoUnitFromOptions (c.unit, c.restartMs, c.blockMs, unit);
        EXPECT_EQ (result.wasOk(), c.ok) << result.getErrorMessage();

        if (! c.ok)
        {
            // The message must name the option at fault. In the failing rows that is the last one
            // that is not empty: "1e3" points to --block-ms, "-5" to --restart-ms, and "broken" to
            // --unit.
            const auto* option = c.blockMs[0] != 0 ? "--block-ms" : (c.restartMs[0] != 0 ? "--restart-ms" : "--unit");
            EXPECT_TRUE (result.getErrorMessage().contains (option)) << result.getErrorMessage();
            continue;
        }

        const auto& config = unit.config;
        EXPECT_EQ (config.startMode, c.startMode);
        EXPECT_EQ (config.startsErased, c.startsErased);
        EXPECT_EQ (config.bootloaderNeverAppears, c.bootloaderNeverAppears);
        EXPECT_EQ (config.restartTimeMs, c.restartTimeMs);
        EXPECT_EQ (unit.timings.blockServiceMs, c.blockServiceMs);
        EXPECT_GT (config.completeApplicationSize, 0) << "every demo unit is truthful about its application";
    }
}

} // namespace zentor::sim::test
