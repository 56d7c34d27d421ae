/*
 * Drives a whole simulated unit through virtual MIDI ports and checks what its report and the port
 * list show afterwards. A unit moves from normal mode through restarting to its boot-loader on the
 * enter-upgrade message, takes connect, erase and block frames there, and returns to normal mode
 * after a reset. Its ports are replaced at each change of mode, so a test must wait for the new
 * mode and open the port afresh before it goes on. Each test has its own VirtualMidiPorts, so
 * units of different tests cannot meet.
 */
#include "ControllerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace zentor::sim::test
{

using Mode = ControllerMode;

TEST (SimulatedController, NormalModePortsBearANameTheAppRecognises)
{
    VirtualMidiPorts ports;
    SimulatedController unit (ports, fastConfig());

    EXPECT_EQ (unit.getMode(), Mode::normal);
    EXPECT_EQ (toStd (ports.getInputNames()), std::vector<std::string> { kUnitPort });
    EXPECT_EQ (toStd (ports.getOutputNames()), std::vector<std::string> { kUnitPort });
    // In this pattern ? stands for exactly one character and * for any number, so the name may
    // have text around the model but not lack it.
    EXPECT_TRUE (juce::String (kUnitPort).trim().toLowerCase().matchesWildcard ("*tarvex?k7*k*v*", true));
    EXPECT_EQ (unit.getReport().normalStarts, 1);
}

TEST (SimulatedController, ItsEnterUpgradeMessageMakesItRestartIntoTheBootloader)
{
    VirtualMidiPorts ports;
    // A bystander: its port has to stay listed, in its place, while the unit's ports are
    // exchanged.
    ports.addPort ("USB Audio Device");
    SimulatedController unit (ports, fastConfig());

    auto output = openOutputNamed (ports, kUnitPort);
    ASSERT_NE (output, nullptr);
    output->sendMessageNow (enterUpgradeMode187());

    ASSERT_TRUE (unit.waitForMode (Mode::bootloader));
    EXPECT_EQ (toStd (ports.getInputNames()), (std::vector<std::string> { "USB Audio Device", kBootloaderPort }));
    EXPECT_EQ (toStd (ports.getOutputNames()), (std::vector<std::string> { "USB Audio Device", kBootloaderPort }));

    const auto report = unit.getReport();
    EXPECT_EQ (report.enterUpgradeMessages, 1);
    EXPECT_EQ (report.bootloaderStarts, 1);
    EXPECT_EQ (report.portName, kBootloaderPort);
    EXPECT_TRUE (report.ignoredMessages.isEmpty());
    // The log is kept by port name and can still be read after the port itself has gone.
    EXPECT_EQ (hexOf (ports.getSentMessages (kUnitPort)), std::vector<std::string> { "F0 1D 03 01 3B 00 7F 7F F7" });

    // The old output died with the normal-mode ports.
    output->sendMessageNow (enterUpgradeMode187());
    // Still 1: sending through the dead output neither reaches a port nor adds to the log.
    EXPECT_EQ (ports.countSentMessages (kUnitPort), 1);
}

TEST (SimulatedController, ItsPortsAreGoneWhileItRestarts)
{
    VirtualMidiPorts ports;
    auto config = fastConfig();
    config.restartTimeMs = 60000; // longer than the test: it stays between its two lives
    SimulatedController unit (ports, config);

    AppSide app (ports, kUnitPort);
    app.send (enterUpgradeMode187());

    // No wait is needed, because the unit leaves normal mode on the sending thread, before send
    // returns.
    EXPECT_EQ (unit.getMode(), Mode::restarting);
    EXPECT_TRUE (ports.getInputNames().isEmpty());
    EXPECT_TRUE (ports.getOutputNames().isEmpty());
}

TEST (SimulatedController, ObeysOnlyTheEnterUpgradeMessageOfItsOwnProduct)
{
    struct Case
    {
        const char* what;
        // The unit compares the whole message with that of its own product. Ids alone would not
        // do: the messages of 157 and 117 both carry 0x75 and differ in one byte, 0x7e against
        // 0x7f.
        int productId;
        juce::MidiMessage message;
        bool restarts;
    };

    // clang-format off
    const Case cases[] = {
        { "187 unit, its message",            187, enterUpgradeMode187(), true },
        { "187 unit, product 157's message",  187, sysEx ({ 0xf0, 0x1d, 0x03, 0x00, 0x75, 0x00, 0x7f, 0x7e, 0xf7 }), false },
        { "157 unit, product 157's message",  157, sysEx ({ 0xf0, 0x1d, 0x03, 0x00, 0x75, 0x00, 0x7f, 0x7e, 0xf7 }), true },
        { "157 unit, product 117's message",  157, sysEx ({ 0xf0, 0x1d, 0x03, 0x00, 0x75, 0x00, 0x7f, 0x7f, 0xf7 }), false },
        { "187 unit, wrong variant byte",     187, sysEx ({ 0xf0, 0x1d, 0x03, 0x01, 0x3b, 0x00, 0x7f, 0x7e, 0xf7 }), false },
        { "187 unit, byte 5 missing",         187, sysEx ({ 0xf0, 0x1d, 0x03, 0x01, 0x3b, 0x7f, 0x7f, 0xf7 }), false },
        { "187 unit, a Note On",              187, juce::MidiMessage (0x90, 60, 100), false },
        { "187 unit, a frame byte",           187, juce::MidiMessage (0x9f, 0x05, 0x05), false },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        VirtualMidiPorts ports;
        auto config = fastConfig();
        config.productId = c.productId;
        // With a restart time of 0 the unit might have reached its boot-loader before the report
        // is read.
        config.restartTimeMs = 60000; // a restart shows as the mode `restarting`
        SimulatedController unit (ports, config);

        AppSide app (ports, kUnitPort);
        app.send (c.message);

        // Handled on the sending thread: the report is final when sending returns.
        const auto report = unit.getReport();
        EXPECT_EQ (report.mode, c.restarts ? Mode::restarting : Mode::normal) << c.what;
        EXPECT_EQ (report.enterUpgradeMessages, c.restarts ? 1 : 0) << c.what;
        // A message that is not obeyed is kept as hex text, so the expected list has either no
        // entry or this one. That holds for frame bytes as well, which mean nothing in normal
        // mode.
        EXPECT_EQ (toStd (report.ignoredMessages),
                   c.restarts ? std::vector<std::string>() : std::vector<std::string> { toHexString (c.message).toStdString() })
            << c.what;
    }
}

TEST (SimulatedController, AWholeHandEncodedSessionLandsInFlashAndTheUnitComesBackNormal)
{
    VirtualMidiPorts ports;
    SimulatedController unit (ports, fastConfig());

    {
        AppSide controller (ports, kUnitPort);
        controller.send (enterUpgradeMode187());
    }

    ASSERT_TRUE (unit.waitForMode (Mode::bootloader));
    AppSide app (ports, kBootloaderPort);
    ASSERT_TRUE (app.isOpen());

    // The order matters: blocks are refused before an erase, and they must arrive in ascending
    // order from 0.
    const std::vector<Bytes> frames { connectFrame(), eraseFrame187(), blockFrame (0, blockData (0)),
                                      blockFrame (1, blockData (1)), blockFrame (2, blockData (2)), resetFrame() };

    // As the app does: each frame, then its reply.
    for (size_t i = 0; i < frames.size(); ++i)
    {
        app.send (frames[i]);
        // Frame i must bring the reply count to i + 1. The wait keeps the next frame from being
        // sent before this one is answered.
        ASSERT_TRUE (app.waitForMessages (i + 1)) << i;
    }

    // The codes answer connect (0x7f), erase (0x00), three blocks (0x01) and reset (0x02).
    EXPECT_EQ (app.getCodes(), (std::vector<int> { 0x7f, 0x00, 0x01, 0x01, 0x01, 0x02 }));
    EXPECT_EQ (hexOf (app.getReceived()).front(), "9F 7F 00");

    // Replies must not arrive on the sending thread. Code that uses them therefore has to cope
    // with a callback from another thread.
    for (auto thread : app.getCallbackThreads())
        EXPECT_NE (thread, std::this_thread::get_id());

    ASSERT_TRUE (unit.waitForMode (Mode::normal));
    EXPECT_EQ (toStd (ports.getInputNames()), std::vector<std::string> { kUnitPort });

    const auto report = unit.getReport();
    EXPECT_TRUE (report.protocolErrors.isEmpty()) << report.protocolErrors.joinIntoString ("; ");
    EXPECT_EQ (report.repliesSent, (std::vector<int> { 0x7f, 0x00, 0x01, 0x01, 0x01, 0x02 }));
    EXPECT_EQ (report.blocksWritten, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (report.connectFrames, 1);
    EXPECT_EQ (report.eraseFrames, 1);
    EXPECT_EQ (report.resetFrames, 1);
    EXPECT_EQ (report.getFramesReceived(), 6);
    // Connect, erase and reset have 17 bytes each. A block frame has 530: 10 of preamble, 7 of
    // header, 512 of data and the checksum. The total is 1641; the enter-upgrade message is not
    // part of it.
    EXPECT_EQ (report.bytesReceived, 3 * 17 + 3 * 530);
    EXPECT_EQ (toStd (report.resetPortNames), std::vector<std::string> { kBootloaderPort });
    // Once at construction and once after the reset.
    EXPECT_EQ (report.normalStarts, 2);
    EXPECT_EQ (report.highestWrittenAddress, 3 * 512 - 1);

    // The data differ per block, so a block stored at another block's address would fail here.
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ (Bytes (report.flash.begin() + n * 512, report.flash.begin() + (n + 1) * 512), blockData (n)) << n;

    // Flash beyond the three blocks keeps the 0xff that the erase left.
    EXPECT_TRUE (std::all_of (report.flash.begin() + 3 * 512, report.flash.end(), [] (auto b)
                              { return b == 0xff; }));
}

TEST (SimulatedController, ProtocolErrorsAreRecordedAndNeverAnswered)
{
    const auto erase = eraseFrame187();
    auto badPreamble = erase;
    // Positions count from 0 and the preamble fills 0 to 9, so the frame is wrong from its third
    // byte on.
    badPreamble[2] = 0x56;
    auto badChecksum = erase;
    // The last of the 17 bytes, one more than the correct 0x2b.
    badChecksum[16] = 0x2c;

    // The foreign Note On comes after 12 bytes, that is after the preamble, 0x1d and 0x03. The
    // remaining five bytes follow it, so the unit receives the tail of a frame it has already
    // given up.
    auto withForeignMessage = asNotes (Bytes (erase.begin(), erase.begin() + 12));
    withForeignMessage.push_back (juce::MidiMessage (0x90, 0x01, 0x02));
    for (auto& m : asNotes (Bytes (erase.begin() + 12, erase.end())))
        withForeignMessage.push_back (m);

    struct Case
    {
        const char* what;
        std::vector<Bytes> before;
        std::vector<juce::MidiMessage> bad;
        // A correct frame sent after the bad one. It must be accepted, which shows that the unit
        // finds the start of the next frame again and that its state has not moved: after the
        // refused block 2 it still expects block 1.
        Bytes probe;
        const char* error;
        // The replies to the frames in `before` and to the probe. The bad frame adds none, so one
        // code more would mean it was answered.
        std::vector<int> codes;
    };

    // clang-format off
    const Case cases[] = {
        { "bad preamble",       { connectFrame() }, asNotes (badPreamble), erase, "bad preamble: byte 2 is 0x56", { 0x7f, 0x00 } },
        { "bad checksum",       { connectFrame() }, asNotes (badChecksum), erase, "bad checksum of erase frame: 0x2C instead of 0x2B", { 0x7f, 0x00 } },
        { "block before erase", { connectFrame() }, asNotes (blockFrame (0, blockData (0))), erase, "block 0 before erase", { 0x7f, 0x00 } },
        { "block out of order", { connectFrame(), erase, blockFrame (0, blockData (0)) }, asNotes (blockFrame (2, blockData (2))),
          blockFrame (1, blockData (1)), "block 2 out of order: expected block 1", { 0x7f, 0x00, 0x01, 0x01 } },
        { "foreign message",    { connectFrame() }, withForeignMessage, erase, "not a frame byte: 90 01 02", { 0x7f, 0x00 } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        VirtualMidiPorts ports;
        SimulatedController unit (ports, fastConfig (Mode::bootloader));
        AppSide app (ports, kBootloaderPort);

        for (const auto& frame : c.before)
            app.send (frame);

        for (const auto& message : c.bad)
            app.send (message);

        // Replies come in order: once the probe's is in, an answer to the bad frame would be too.
        app.send (c.probe);
        ASSERT_TRUE (app.waitForMessages (c.codes.size())) << c.what;
        EXPECT_EQ (app.getCodes(), c.codes) << c.what;

        const auto report = unit.getReport();
        EXPECT_EQ (report.repliesSent, c.codes) << c.what;
        // Exactly one error per bad frame: the bytes left over after the fault must not be
        // reported as further errors. The ASSERT also guards the access to element 0 below.
        ASSERT_EQ (report.protocolErrors.size(), 1) << c.what << ": " << report.protocolErrors.joinIntoString ("; ");
        EXPECT_TRUE (report.protocolErrors[0].startsWith (c.error)) << c.what << ": " << report.protocolErrors[0];
    }
}

TEST (SimulatedController, StartsInItsBootloaderWhenToldTo)
{
    VirtualMidiPorts ports;
    SimulatedController unit (ports, fastConfig (Mode::bootloader));

    EXPECT_EQ (unit.getMode(), Mode::bootloader);
    EXPECT_EQ (toStd (ports.getInputNames()), std::vector<std::string> { kBootloaderPort });
    EXPECT_EQ (unit.getReport().bootloaderStarts, 1);
    // The unit goes straight to its boot-loader and does not pass through normal mode on the way.
    EXPECT_EQ (unit.getReport().normalStarts, 0);
}

TEST (SimulatedController, TwoUnitsKeepTheirBootloadersApart)
{
    VirtualMidiPorts ports;
    SimulatedController first (ports, fastConfig());

    auto secondConfig = fastConfig();
    // Both names have to differ from the defaults, since ports are opened by name and the two
    // units would otherwise be indistinguishable in either mode.
    secondConfig.productPortName = "TARVEX K7 Kestrin Vale #2";
    secondConfig.upgradePortName = "Zentor firmware upgrade 2";
    SimulatedController second (ports, secondConfig);

    openOutputNamed (ports, kUnitPort)->sendMessageNow (enterUpgradeMode187());
    // Waiting here before the second unit is switched fixes the order in which the boot-loader
    // ports appear, which the comparison of the port names relies on.
    ASSERT_TRUE (first.waitForMode (Mode::bootloader));
    openOutputNamed (ports, "TARVEX K7 Kestrin Vale #2")->sendMessageNow (enterUpgradeMode187());
    ASSERT_TRUE (second.waitForMode (Mode::bootloader));

    EXPECT_EQ (toStd (ports.getOutputNames()), (std::vector<std::string> { kBootloaderPort, "Zentor firmware upgrade 2" }));

    {
        AppSide app (ports, "Zentor firmware upgrade 2");
        app.send (connectFrame());
        app.send (eraseFrame187());
        app.send (blockFrame (0, blockData (0)));
        ASSERT_TRUE (app.waitForMessages (3));
        EXPECT_EQ (app.getCodes(), (std::vector<int> { 0x7f, 0x00, 0x01 }));
    }

    const auto firstReport = first.getReport();
    const auto secondReport = second.getReport();
    EXPECT_EQ (firstReport.bytesReceived, 0);
    // 0x00 is the content of flash that was never erased. An erase that reached the wrong unit
    // would have left 0xff here.
    EXPECT_EQ (firstReport.flash[0], 0x00);
    EXPECT_EQ (Bytes (secondReport.flash.begin(), secondReport.flash.begin() + 512), blockData (0));

    // As the shutdown broadcast does: reset through each output, with nobody listening.
    for (const auto& name : ports.getOutputNames())
    {
        auto output = openOutputNamed (ports, name);

        // The first unit has had no connect frame, yet it must obey the reset. The second is in
        // the middle of a session, with one block written.
        for (const auto& message : asNotes (resetFrame()))
            output->sendMessageNow (message);
    }

    ASSERT_TRUE (first.waitForMode (Mode::normal));
    ASSERT_TRUE (second.waitForMode (Mode::normal));
    EXPECT_EQ (toStd (first.getReport().resetPortNames), std::vector<std::string> { kBootloaderPort });
    // Each unit lists the port its own reset came through, so a reset delivered to the wrong unit
    // would show.
    EXPECT_EQ (toStd (second.getReport().resetPortNames), std::vector<std::string> { "Zentor firmware upgrade 2" });
    // The reply is recorded as sent even though no input is open to receive it.
    EXPECT_EQ (second.getReport().repliesSent.back(), 0x02);
}

TEST (SimulatedController, UnplugAndReplugOnDemand)
{
    VirtualMidiPorts ports;
    auto config = fastConfig();
    // Long enough for the unplugging to fall within the restart.
    config.restartTimeMs = 200;
    SimulatedController unit (ports, config);
    AppSide app (ports, kUnitPort);

    // Unplugged while it restarts: it must not come back by itself.
    app.send (enterUpgradeMode187());
    unit.unplug();
    EXPECT_EQ (unit.getMode(), Mode::unplugged);
    // An unplugged unit has no port to send through, and the call says so by returning false.
    EXPECT_FALSE (unit.sendUnsolicitedReply (0x01));

    std::atomic<bool> pastRestartTime { false };
    // 400 is twice the restart time, so a restart left pending by the unplugging would have
    // happened by then. The flag is atomic because the callback may run on another thread.
    ports.callAfter (400, [&pastRestartTime]
                     { pastRestartTime = true; });
    ASSERT_TRUE (waitUntil ([&]
                            { return pastRestartTime.load(); }));
    EXPECT_EQ (unit.getMode(), Mode::unplugged);
    EXPECT_TRUE (ports.getInputNames().isEmpty());

    unit.plugIn();
    // Plugging in without a mode brings the unit up in its configured start mode, here normal, and
    // not in the boot-loader it was heading for.
    EXPECT_EQ (unit.getMode(), Mode::normal);
    EXPECT_EQ (toStd (ports.getInputNames()), std::vector<std::string> { kUnitPort });

    // Ports from before the unplugging stay dead; fresh ones work.
    app.send (juce::MidiMessage (0x90, 1, 1));
    EXPECT_TRUE (unit.getReport().ignoredMessages.isEmpty());

    AppSide fresh (ports, kUnitPort);
    fresh.send (juce::MidiMessage (0x90, 1, 1));
    // The same Note On that was lost through the old port is now recorded, so the empty list
    // before was due to the dead port and not to the message.
    EXPECT_EQ (unit.getReport().ignoredMessages.size(), 1);

    // The unit is still plugged in at this point. Its normal port must be replaced by the
    // boot-loader's, not joined by it.
    unit.plugIn (Mode::bootloader);
    EXPECT_EQ (toStd (ports.getInputNames()), std::vector<std::string> { kBootloaderPort });
}

} // namespace zentor::sim::test
