/*
 * Gives the simulated controller a plan of faults and checks, at the app's end of the virtual
 * ports, which replies arrive and in which order. Each test builds the ports, the unit and the app
 * side in that order, so they go in reverse and the ports outlive both users. The plan is set
 * before the first frame is sent. Where a reply may be missing or late, an unsolicited marker sent
 * after the frames takes the place of a timeout: its position in the received list tells what was
 * answered at once, what came late and what never came.
 */
#include "ControllerTestSupport.h"

#include "simulator/ControllerMessages.h"

#include <gtest/gtest.h>

namespace zentor::sim::test
{
namespace
{

using Mode = ControllerMode;
using Action = ReplyFault::Action;

/** Sent after the frames: what arrives before it was answered in time, what after it was late. */
constexpr juce::uint8 kMarkerCode = 0x6a;

// Long enough that no stall of the test's own thread can reorder a late reply and the marker.
constexpr int kLateMs = 500;

// The delay matters to the delay action and the code to stray and wrongCode; the other actions
// take no notice of them. The index counts frames of one kind from 0, or is kEvery.
ReplyFault fault (FrameKind kind, int index, Action action, int delayMs = 0, juce::uint8 code = 0x05)
{
    ReplyFault f;
    f.frame = kind;
    f.index = index;
    f.action = action;
    f.delayMs = delayMs;
    f.code = code;
    return f;
}

FaultPlan planWith (std::vector<ReplyFault> faults)
{
    FaultPlan plan;
    plan.replyFaults = std::move (faults);
    return plan;
}

} // namespace

TEST (ControllerFaults, EachReplyFaultChangesWhatTheAppReceives)
{
    // The received list ends the wait by its length and is then compared in full, marker included.
    // Faults on the same frame add up: a control change that is also duplicated arrives twice as a
    // control change. A drop beats the others, even when it stands later in the list.
    struct Case
    {
        const char* what;
        std::vector<ReplyFault> faults;
        std::vector<std::string> received;
    };

    const auto connect = FrameKind::connect;
    const auto every = ReplyFault::kEvery;

    // clang-format off
    const Case cases[] = {
        { "no fault",        {},                                                    { "9F 7F 00", "9F 6A 00" } },
        { "no reply",        { fault (connect, every, Action::drop) },              { "9F 6A 00" } },
        { "late reply",      { fault (connect, every, Action::delay, kLateMs) },    { "9F 6A 00", "9F 7F 00" } },
        { "control change",  { fault (connect, every, Action::asControlChange) },   { "B0 7F 40", "9F 6A 00" } },
        { "one byte",        { fault (connect, every, Action::asOneByte) },         { "FE", "9F 6A 00" } },
        { "duplicate",       { fault (connect, every, Action::duplicate) },         { "9F 7F 00", "9F 7F 00", "9F 6A 00" } },
        { "stray code",      { fault (connect, every, Action::stray, 0, 0x05) },    { "9F 7F 00", "9F 05 00", "9F 6A 00" } },
        { "stray known",     { fault (connect, every, Action::stray, 0, 0x01) },    { "9F 7F 00", "9F 01 00", "9F 6A 00" } },
        { "wrong code",      { fault (connect, every, Action::wrongCode, 0, 0x05) }, { "9F 05 00", "9F 6A 00" } },
        { "other kind only", { fault (FrameKind::erase, every, Action::drop) },     { "9F 7F 00", "9F 6A 00" } },
        { "drop wins",       { fault (connect, every, Action::duplicate), fault (connect, every, Action::drop) }, { "9F 6A 00" } },
        { "combined",        { fault (connect, every, Action::asControlChange), fault (connect, every, Action::duplicate) },
                             { "B0 7F 40", "B0 7F 40", "9F 6A 00" } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        VirtualMidiPorts ports;
        SimulatedController unit (ports, fastConfig (Mode::bootloader));
        unit.setFaultPlan (planWith (c.faults));
        AppSide app (ports, kBootloaderPort);

        app.send (connectFrame());
        // Sent by the unit itself and not as an answer to a frame, so faults on connect or erase
        // leave it alone.
        ASSERT_TRUE (unit.sendUnsolicitedReply (kMarkerCode));
        ASSERT_TRUE (app.waitForMessages (c.received.size())) << c.what;

        EXPECT_EQ (hexOf (app.getReceived()), c.received) << c.what;
        // Counts what really went out: a dropped reply is not in the report, a duplicate is there
        // twice, and the marker counts as one.
        EXPECT_EQ (unit.getReport().repliesSent.size(), c.received.size()) << c.what;
        EXPECT_EQ (unit.getReport().connectFrames, 1) << c.what;
    }
}

TEST (ControllerFaults, FaultsHitOnlyTheChosenFrames)
{
    // A lost reply is not a lost frame. With block 2 unanswered, block 3 is still accepted as the
    // next one, and a reset without a reply still restarts the unit. Index 1 means the second
    // frame of its kind, so three connects give two replies.
    struct Case
    {
        const char* what;
        ReplyFault fault;
        std::vector<Bytes> frames;
        std::vector<int> codes;
    };

    const auto session = std::vector<Bytes> { connectFrame(), eraseFrame187(), blockFrame (0, blockData (0)), blockFrame (1, blockData (1)),
                                              blockFrame (2, blockData (2)), blockFrame (3, blockData (3)), resetFrame() };

    // clang-format off
    const Case cases[] = {
        { "block 2 never answered", FaultPlan::noReplyTo (FrameKind::block, 2), session, { 0x7f, 0x00, 0x01, 0x01, 0x01, 0x02 } },
        { "every block as CC",      fault (FrameKind::block, ReplyFault::kEvery, Action::asControlChange), session,
                                    { 0x7f, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02 } },
        { "second connect",         FaultPlan::noReplyTo (FrameKind::connect, 1), { connectFrame(), connectFrame(), connectFrame() }, { 0x7f, 0x7f } },
        { "first reset",            FaultPlan::noReplyTo (FrameKind::reset, 0), { connectFrame(), resetFrame() }, { 0x7f } },
        { "erase late",             FaultPlan::lateReplyTo (FrameKind::erase, 0, kLateMs), { connectFrame(), eraseFrame187(), blockFrame (0, blockData (0)) },
                                    { 0x7f, 0x01, kMarkerCode, 0x00 } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        VirtualMidiPorts ports;
        SimulatedController unit (ports, fastConfig (Mode::bootloader));
        unit.setFaultPlan (planWith ({ c.fault }));
        AppSide app (ports, kBootloaderPort);

        for (const auto& frame : c.frames)
            app.send (frame);

        auto expected = c.codes;

        // After a reset the app's ports are gone and a marker could not reach it, so the change to
        // normal mode marks the end instead.
        if (c.frames.back() == resetFrame())
        {
            // Its boot-loader ports die after the reset's replies left: nothing can come later.
            ASSERT_TRUE (unit.waitForMode (Mode::normal)) << c.what;
        }
        else
        {
            ASSERT_TRUE (unit.sendUnsolicitedReply (kMarkerCode));

            // The late erase already lists the marker in the middle, before its 0x00. In the other
            // cases without a reset it must come last, so it is added here.
            if (std::find (expected.begin(), expected.end(), int (kMarkerCode)) == expected.end())
                expected.push_back (kMarkerCode);

            ASSERT_TRUE (app.waitForMessages (expected.size())) << c.what;
        }

        EXPECT_EQ (app.getCodes(), expected) << c.what;
        EXPECT_TRUE (unit.getReport().protocolErrors.isEmpty()) << c.what;
    }
}

TEST (ControllerFaults, ServiceTimesDelayTheAnswersOfTheirFramesOnly)
{
    // Only the answers wait, not the work: block 0 is accepted although the erase before it is not
    // yet answered. With a command time of 500 ms the block's 0x01 therefore overtakes both 0x7F
    // and 0x00, which have the same delay and keep their order.
    struct Case
    {
        const char* what;
        int commandMs;
        int blockMs;
        std::vector<int> codes;
    };

    // clang-format off
    const Case cases[] = {
        { "flash write time", 0,       kLateMs, { 0x7f, 0x00, kMarkerCode, 0x01 } },
        { "command time",     kLateMs, 0,       { 0x01, kMarkerCode, 0x7f, 0x00 } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        VirtualMidiPorts ports;
        SimulatedController unit (ports, fastConfig (Mode::bootloader));
        FaultPlan plan;
        plan.commandServiceMs = c.commandMs;
        plan.blockServiceMs = c.blockMs;
        unit.setFaultPlan (plan);
        AppSide app (ports, kBootloaderPort);

        app.send (connectFrame());
        app.send (eraseFrame187());
        app.send (blockFrame (0, blockData (0)));
        unit.sendUnsolicitedReply (kMarkerCode);

        ASSERT_TRUE (app.waitForMessages (4)) << c.what;
        EXPECT_EQ (app.getCodes(), c.codes) << c.what;
    }
}

TEST (ControllerFaults, VanishingInTheMiddleOfABlock)
{
    struct Case
    {
        int block;
        int afterBytes;
    };

    // The unit goes at the first byte of block 0, after the 17 header bytes and 83 data bytes of
    // block 1, and at the last byte of block 1. In the last case the whole frame has arrived, and
    // still the block must be neither written nor answered.
    for (const auto& c : { Case { 0, 1 }, Case { 1, 100 }, Case { 1, 530 } })
    {
        VirtualMidiPorts ports;
        SimulatedController unit (ports, fastConfig (Mode::bootloader));
        FaultPlan plan;
        plan.vanishInBlock = c.block;
        plan.vanishAfterBytes = c.afterBytes;
        unit.setFaultPlan (plan);
        AppSide app (ports, kBootloaderPort);

        // Connect and erase take 17 bytes each and every full block 530. For block 1 and 100 bytes
        // that is 34 + 530 = 564, and the count stops at 664.
        const auto before = 2 * 17 + c.block * 530;
        app.send (connectFrame());
        app.send (eraseFrame187());

        for (int n = 0; n <= c.block; ++n)
            app.send (blockFrame (n, blockData (n)));

        // Were the unit still there, this would add a 0x02 reply and send it into normal mode.
        app.send (resetFrame());

        // It vanished on the sending thread, inside the block: what followed went nowhere.
        EXPECT_EQ (unit.getMode(), Mode::unplugged) << c.block;
        EXPECT_TRUE (ports.getInputNames().isEmpty());
        EXPECT_EQ (ports.countSentMessages (kBootloaderPort), before + c.afterBytes);

        auto report = unit.getReport();
        EXPECT_EQ (report.bytesReceived, before + c.afterBytes);
        EXPECT_EQ (static_cast<int> (report.blocksWritten.size()), c.block);
        // One reply each for connect and erase and one for every block before the cut one.
        EXPECT_EQ (static_cast<int> (report.repliesSent.size()), 2 + c.block);
        // The first byte of the cut block is still as the erase left it, so no part of the
        // received data was stored there.
        EXPECT_EQ (report.flash[static_cast<size_t> (c.block * 512)], 0xff);
        EXPECT_TRUE (report.protocolErrors.isEmpty());

        // Plugged back in, it is a fresh boot-loader on fresh ports.
        unit.plugIn (Mode::bootloader);
        // The first app side still holds the ports that vanished, so a new one has to open the
        // fresh ones.
        AppSide again (ports, kBootloaderPort);
        again.send (connectFrame());
        ASSERT_TRUE (again.waitForMessages (1));
        EXPECT_EQ (again.getCodes(), std::vector<int> { 0x7f });
    }
}

TEST (ControllerFaults, TheResetReplyLeavesBeforeThePortsGo)
{
    struct Case
    {
        const char* what;
        FaultPlan plan;
    };

    // The reply is held back in two ways, by a fault on the reset and by the service time of
    // commands. In both the unit must stay in boot-loader mode until the reply has left.
    FaultPlan late = planWith ({ FaultPlan::lateReplyTo (FrameKind::reset, ReplyFault::kEvery, 200) });
    FaultPlan slow;
    slow.commandServiceMs = 200;
    FaultPlan doubled = planWith ({ fault (FrameKind::reset, ReplyFault::kEvery, Action::duplicate) });

    for (const auto& c : { Case { "in time", {} }, Case { "late", late }, Case { "slow", slow }, Case { "twice", doubled } })
    {
        VirtualMidiPorts ports;
        SimulatedController unit (ports, fastConfig (Mode::bootloader));
        unit.setFaultPlan (c.plan);
        AppSide app (ports, kBootloaderPort);

        // No connect is needed first, since a reset is accepted without a session.
        app.send (resetFrame());
        ASSERT_TRUE (unit.waitForMode (Mode::normal)) << c.what;

        // Gone by now; whatever reply was to come had to come before.
        const auto expected = c.plan.replyFaults.empty() || c.plan.replyFaults[0].action != Action::duplicate
            ? std::vector<int> { 0x02 }
            : std::vector<int> { 0x02, 0x02 };
        // Read without waiting for messages: a reply that left after the mode changed would be
        // missing here and fail the test.
        EXPECT_EQ (app.getCodes(), expected) << c.what;
        EXPECT_EQ (unit.getReport().resetFrames, 1);
    }
}

TEST (ControllerFaults, UnsolicitedRepliesGoOutInAnyMode)
{
    VirtualMidiPorts ports;
    SimulatedController unit (ports, fastConfig());
    AppSide app (ports, kUnitPort);

    EXPECT_TRUE (unit.sendUnsolicitedReply (0x05));
    EXPECT_TRUE (unit.sendUnsolicitedReply (0x01, ReplyForm::controlChange));
    EXPECT_TRUE (unit.sendUnsolicitedReply (0x02, ReplyForm::oneByte));
    ASSERT_TRUE (app.waitForMessages (3));
    EXPECT_EQ (hexOf (app.getReceived()), (std::vector<std::string> { "9F 05 00", "B0 01 40", "FE" }));
    // The one-byte form carries no code, so the 0x02 asked for is lost on the way and the report
    // notes -1 for it.
    EXPECT_EQ (unit.getReport().repliesSent, (std::vector<int> { 0x05, 0x01, -1 }));
}

} // namespace zentor::sim::test
