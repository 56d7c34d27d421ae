/*
 * Runs a short upgrade through the simulated unit and reads the report back from disk as JSON, so
 * the field names and number formats are checked as an outside reader would meet them. A second
 * test covers a path that cannot be written.
 */
#include "ControllerTestSupport.h"

#include <gtest/gtest.h>

namespace zentor::sim::test
{

TEST (ControllerReport, WrittenAsJsonForCheckingFromOutside)
{
    VirtualMidiPorts ports;
    SimulatedController unit (ports, fastConfig (ControllerMode::bootloader));

    {
        AppSide app (ports, kBootloaderPort);
        app.send (connectFrame());
        app.send (eraseFrame187());
        app.send (blockFrame (0, blockData (0)));
        const auto connect = connectFrame();
        app.send (Bytes (connect.begin(), connect.end() - 1)); // cut short: the reset's first byte ends it
        // Taken as the missing checksum, the first 0x55 ends the cut frame with an error. The
        // reset must still be obeyed with the nine 0x55 that remain.
        app.send (resetFrame());
    }

    ASSERT_TRUE (unit.waitForMode (ControllerMode::normal));

    juce::TemporaryFile file (".json");
    ASSERT_TRUE (unit.writeReport (file.getFile()).wasOk());

    const auto json = juce::JSON::parse (file.getFile());
    ASSERT_TRUE (json.isObject());

    EXPECT_EQ (json["mode"].toString(), "normal");
    EXPECT_EQ (json["portName"].toString(), kUnitPort);
    EXPECT_EQ (static_cast<int> (json["highestWrittenAddress"]), 511);
    EXPECT_EQ (static_cast<int> (json["flashSize"]), 65536);
    // Connect, erase, block and reset; the cut frame counts as an error and gets no reply, hence
    // four replies too.
    EXPECT_EQ (static_cast<int> (json["framesReceived"]), 4);
    EXPECT_EQ (json["resetPortNames"].size(), 1);
    EXPECT_EQ (json["resetPortNames"][0].toString(), kBootloaderPort);
    EXPECT_EQ (json["repliesSent"].size(), 4);
    EXPECT_EQ (static_cast<int> (json["repliesSent"][0]), 0x7f);
    EXPECT_EQ (static_cast<int> (json["repliesSent"][3]), 0x02);
    ASSERT_EQ (json["protocolErrors"].size(), 1);
    EXPECT_TRUE (json["protocolErrors"][0].toString().startsWith ("bad checksum of connect frame: 0x55"));

    const auto flashHex = json["flashHex"].toString();
    ASSERT_EQ (flashHex.length(), 2 * 65536);
    const auto data = blockData (0);
    // Two digits a byte: the 512 bytes of block 0 fill the first 1024 characters, and the rest
    // must be the ff of erased flash.
    EXPECT_EQ (flashHex.substring (0, 1024), juce::String::toHexString (data.data(), 512, 0));
    EXPECT_EQ (flashHex.substring (1024).removeCharacters ("f"), "");
}

TEST (ControllerReport, AnUnwritableFileIsReported)
{
    VirtualMidiPorts ports;
    SimulatedController unit (ports, fastConfig());

    // Linux lets nobody create a directory below /proc, so the write fails even for root.
    const auto result = unit.writeReport (juce::File ("/proc/no-such-dir/report.json"));
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("report.json"));
}

} // namespace zentor::sim::test
