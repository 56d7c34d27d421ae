/*
 * Upgrades one simulated unit through the wizard and a second through the command line, from the
 * same image file, and compares what the two sent and what the two units recorded. Each front end
 * has its own virtual ports, so the two transcripts stay separate and can be compared port by
 * port. The wizard goes first and its transcript is the yardstick for the command line's.
 */
#include "ConnectionFixture.h"

#include "TestImages.h"
#include "cli/CommandLine.h"

using namespace zentor;
using namespace zentor::testing;

namespace
{

/** The wizard at its true pauses, as a user clicks through it. */
struct BothFrontEnds : public ConnectionFixture
{
    BothFrontEnds()
        : ConnectionFixture (1)
    {}
};

// One line of hex for each message keeps order and count in the comparison and makes a mismatch
// readable in the test's output.
juce::StringArray hexOf (const std::vector<juce::MidiMessage>& messages)
{
    juce::StringArray lines;

    for (const auto& message : messages)
        lines.add (sim::toHexString (message));

    return lines;
}

} // namespace

TEST_F (BothFrontEnds, SendTheSameBytesForTheSameImage)
{
    const juce::TemporaryFile folder;
    // TemporaryFile only picks a free name, so the directory has to be made before the image is
    // written into it.
    folder.getFile().createDirectory();
    const auto imageFile = folder.getFile().getChildFile ("Tarvex_K7_KV_2.0.bin");
    const auto image = makeImage (5000, 187);
    ASSERT_TRUE (imageFile.replaceWithData (image.data(), image.size()));

    // The wizard: Connect, Erase, Activate, the image, Upgrade, close.
    auto& wizardUnit = plugInUnit();
    makeWizard();
    connectAndErase (wizardUnit);
    activate (kBootloaderPort);
    ASSERT_EQ (wizard->getCurrentStep(), 2);
    loadImageFile (*wizard->getMidiInputHandler(), imageFile);
    wizard->upgradeClicked();
    ASSERT_NE (prompts.lastMessageBox(), nullptr);
    ASSERT_EQ (prompts.lastMessageBox()->title, "Firmware Upgrade Success");
    // The success box alone is not enough: the unit's report is compared below, so its return to
    // normal mode is waited for first.
    ASSERT_TRUE (wizardUnit.waitForMode (sim::ControllerMode::normal));
    closeWizard();

    // The command line, on ports of its own with a unit of its own.
    sim::VirtualMidiPorts cliPorts;
    auto cliUnit = std::make_unique<sim::SimulatedController> (cliPorts);
    juce::MemoryOutputStream out, err;
    juce::MemoryInputStream noInput (nullptr, 0, false);
    std::atomic<bool> interrupted { false };
    TestUpgradeLock cliLock;
    CliEnvironment env (cliPorts, systemClock(), cliLock, "https://127.0.0.1:1/", out, err, noInput, interrupted);
    ASSERT_EQ (runCommandLine ({ "upgrade", imageFile.getFullPathName(), "--yes" }, env), 0) << err.toString();

    for (const auto* port : { kUnitPort, kBootloaderPort })
    {
        SCOPED_TRACE (port);
        const auto fromWizard = hexOf (ports.getSentMessages (port));
        const auto fromCli = hexOf (cliPorts.getSentMessages (port));
        // Two empty transcripts would be equal too, so at least one message on each port is
        // required.
        EXPECT_FALSE (fromWizard.isEmpty());
        EXPECT_EQ (fromCli, fromWizard);
    }

    const auto w = wizardUnit.getReport();
    const auto c = cliUnit->getReport();
    EXPECT_EQ (c.flash, w.flash);
    // The flash may be longer than the 5000 bytes of the image, so only its start is compared with
    // them. Equal flashes alone could both be wrong.
    EXPECT_TRUE (std::equal (image.begin(), image.end(), c.flash.begin()));
    EXPECT_EQ (c.bytesReceived, w.bytesReceived);
    EXPECT_EQ (c.blocksWritten, w.blocksWritten);
    EXPECT_EQ (c.enterUpgradeMessages, w.enterUpgradeMessages);
    EXPECT_EQ (c.connectFrames, w.connectFrames);
    EXPECT_EQ (c.eraseFrames, w.eraseFrames);
    EXPECT_EQ (c.resetFrames, w.resetFrames);
    EXPECT_EQ (c.ignoredMessages, w.ignoredMessages);
    EXPECT_TRUE (c.protocolErrors.isEmpty()) << c.protocolErrors.joinIntoString ("; ");

    // The unit was built on cliPorts, so it goes while those ports still exist.
    cliUnit.reset();
}
