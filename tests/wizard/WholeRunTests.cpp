#include "ConnectionFixture.h"
#include "TestImages.h"

using namespace zentor;
using namespace zentor::testing;

namespace
{

/** The steps at their true pauses, so that the unit's restart must fit in them as it does for a user. */
struct WholeRun : public ConnectionFixture
{
    WholeRun()
        : ConnectionFixture (1)
    {}
};

} // namespace

TEST_F (WholeRun, ConnectEraseActivateUpgradeThenClose)
{
    auto& unit = plugInUnit(); // normal mode; restarts take 300 ms
    makeWizard();              // as the application makes it: no product yet

    // Step 1: the unit is found and named in the title.
    connect (kUnitPort);
    EXPECT_EQ (title(), kProductTitle);
    EXPECT_EQ (wizard->getProductId().id(), kSupportedProductId);
    ASSERT_EQ (wizard->getCurrentStep(), 0);

    // Step 2: the unit is sent into its boot-loader.
    wizard->eraseClicked();
    const auto sent = ports.getSentMessages (kUnitPort);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (hexOf (sent[0]), "F0 1D 03 01 3B 00 7F 7F F7");
    ASSERT_EQ (wizard->getCurrentStep(), 1);
    ASSERT_TRUE (unit.waitForMode (sim::ControllerMode::bootloader));

    // Step 3: its boot-loader port is opened.
    activate (kBootloaderPort);
    ASSERT_EQ (wizard->getCurrentStep(), 2);
    EXPECT_EQ (prompts.offeredLists().back(), juce::StringArray ({ kBootloaderPort }));
    EXPECT_EQ (wizard->getBootloaderDeviceName(), kBootloaderPort);
    EXPECT_EQ (heldPorts(), juce::StringArray ({ "in:Zentor firmware upgrade", "out:Zentor firmware upgrade" }));

    // An image straight into the session, then Upgrade.
    std::vector<juce::uint8> image (3000);
    juce::Random random (187);

    for (auto& b : image)
        b = static_cast<juce::uint8> (random.nextInt (256));

    juce::TemporaryFile file (".bin");
    ASSERT_TRUE (file.getFile().replaceWithData (image.data(), image.size()));
    loadImageFile (*wizard->getMidiInputHandler(), file.getFile());

    wizard->upgradeClicked();

    ASSERT_NE (prompts.lastMessageBox(), nullptr);
    EXPECT_EQ (prompts.lastMessageBox()->title, "Firmware Upgrade Success");
    EXPECT_EQ (wizard->getCurrentStep(), -1);

    const auto report = unit.getReport();
    EXPECT_EQ (report.blocksWritten, (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
    ASSERT_GE (report.flash.size(), image.size());
    EXPECT_TRUE (std::equal (image.begin(), image.end(), report.flash.begin())) << "the flash holds the image";
    EXPECT_TRUE (report.protocolErrors.isEmpty()) << report.protocolErrors.joinIntoString ("; ");
    ASSERT_TRUE (unit.waitForMode (sim::ControllerMode::normal)) << "the upload's reset restarted the unit";

    // Closing: the flashed unit has no boot-loader port any more; another unit, plugged in meanwhile
    // in its boot-loader, still has one.
    auto& other = plugInUnitInBootloader ("Zentor firmware upgrade 2");
    closeWizard();

    EXPECT_EQ (unit.getReport().resetFrames, 1) << "only the upload's own reset";
    ASSERT_TRUE (other.waitForMode (sim::ControllerMode::normal));
    EXPECT_EQ (other.getReport().resetFrames, 1);
    EXPECT_EQ (other.getReport().resetPortNames, juce::StringArray ("Zentor firmware upgrade 2"));
}
