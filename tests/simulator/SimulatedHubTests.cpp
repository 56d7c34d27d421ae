#include "TestClock.h"
#include "TestPorts.h"
#include "device/UploadSession.h"
#include "simulator/SimulatedHub.h"

#include <gtest/gtest.h>

using namespace zentor;

namespace
{

struct Unobserved final : public UploadObserver
{
    void uploadStageReached (UploadStage) override {}
    void uploadProgressed (int, int) override {}
};

} // namespace

// A hub's units bear one name in each mode; the socket each sits in tells them apart, and a flash
// opened in one socket reaches that unit alone. The failing one fails its write.
TEST (SimulatedHub, EachUnitSitsInItsOwnSocketAndOnlyTheFailingOneFailsItsWrite)
{
    sim::VirtualMidiPorts ports;
    sim::ControllerConfig config;
    config.startMode = sim::ControllerMode::bootloader;
    config.restartTimeMs = 0;
    sim::SimulatedHub hub (ports, 3, config, {}, 1);

    juce::StringArray sockets;

    for (const auto& output : ports.getOutputs())
    {
        EXPECT_EQ (output.name, zentor::testing::kBootloaderPort);
        sockets.add (output.socket);
    }

    EXPECT_EQ (sockets, juce::StringArray ({ "1-1.1", "1-1.2", "1-1.3" }));

    zentor::testing::TestClock clock { 10 };
    Unobserved observer;
    juce::MemoryBlock image (1024);
    image.fillWith (0x33);

    for (int i = 0; i < hub.size(); ++i)
    {
        SCOPED_TRACE (i);
        UploadSession session (ports, clock, kSupportedProductId, observer);
        session.openPorts (zentor::testing::kBootloaderPort, sim::SimulatedHub::socketOf (i));
        ASSERT_TRUE (session.arePortsOpen());
        session.setImage (image);

        const auto failure = session.uploadFirmware();
        session.closePorts();

        if (i == 1)
        {
            EXPECT_EQ (failure, DeviceFailure::writeFailed);
        }
        else
        {
            EXPECT_EQ (failure, std::nullopt);
            EXPECT_EQ (hub.unit (i).getReport().blocksWritten, (std::vector<int> { 0, 1 }));
        }

        // Nothing of this flash reached the units in the other sockets.
        for (int other = i + 1; other < hub.size(); ++other)
            EXPECT_EQ (hub.unit (other).getReport().getFramesReceived(), 0) << other;
    }
}
