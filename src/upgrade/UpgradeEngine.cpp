/*
 * Sends a unit into its boot-loader, then opens that boot-loader and flashes it through a single
 * UploadSession. The image has to be set and openBootloader has to succeed before flash is called.
 * flash closes the ports whatever the result, so another attempt must open them again. An empty
 * optional means success throughout.
 */
#include "UpgradeEngine.h"
#include "BootloaderUnits.h"
#include "Journal.h"
#include "UnitMessages.h"

#include "../device/UploadSession.h"

namespace zentor
{

std::unique_ptr<MidiOutputPort> enterUpgradeMode (MidiPorts& ports, const juce::String& controllerPort, const juce::String& socket, ProductId product,
                                                  UpgradeLog* log)
{
    auto output = openOutputAt (ports, controllerPort, socket);

    // Null tells the caller that nothing was sent and the unit has not been asked to restart.
    if (output == nullptr)
        return nullptr;

    sendEnterUpgradeMode (*output, product);
    Journal (log).enterUpgradeModeSent (controllerPort);
    // The open output passes to the caller, because letting it go here would close it while the
    // unit restarts.
    return output;
}

UpgradeEngine::UpgradeEngine (const UpgradeServices& services, ProductId product, UploadObserver& observer)
    : ports (services.midi),
      session (std::make_unique<UploadSession> (services.midi, services.clock, product, observer))
{
}

// Defined here because unique_ptr can delete the session only where UploadSession is a complete
// type.
UpgradeEngine::~UpgradeEngine() = default;

std::optional<DeviceFailure> UpgradeEngine::openBootloader (const juce::String& bootloaderPort, const juce::String& unitSocket)
{
    // Asked before any port is opened, so a refusal leaves the session as it was.
    if (const auto refusal = refusalToOpenBootloader (ports, unitSocket))
        return refusal;

    // A unit followed by its socket: its boot-loader is the one in that socket, by whatever name
    // the system lists it (Windows adds "-2" to a second port of one name).
    if (const auto atSocket = bootloaderAtSocket (ports, unitSocket); atSocket.isNotEmpty())
        session->openPorts (atSocket, unitSocket);
    else
        session->openPorts (bootloaderPort);

    if (session->arePortsOpen())
        return std::nullopt;

    // The input is looked at first: with both ports closed the answer is noMidiInput, and
    // noMidiOutput means that the input did open.
    return session->isInputOpen() ? DeviceFailure::noMidiOutput : DeviceFailure::noMidiInput;
}

std::optional<DeviceFailure> UpgradeEngine::flash (UpgradeLog* log)
{
    // The result is held back so that the ports are closed and the frame counts logged after a
    // failed upload as well.
    const auto failure = session->uploadFirmware();
    session->closePorts();
    Journal (log).framesCounted (session->getFramesSent(), session->getRepliesReceived());
    return failure;
}

bool UpgradeEngine::arePortsOpen() const noexcept
{
    return session->arePortsOpen();
}
bool UpgradeEngine::isInputOpen() const noexcept
{
    return session->isInputOpen();
}
bool UpgradeEngine::isOutputOpen() const noexcept
{
    return session->isOutputOpen();
}
void UpgradeEngine::closePorts()
{
    session->closePorts();
}

void UpgradeEngine::setImage (const juce::MemoryBlock& image, const juce::File& source)
{
    session->setImage (image, source);
}
int UpgradeEngine::getImageSize() const noexcept
{
    return session->getImageSize();
}
const char* UpgradeEngine::getImageData() const noexcept
{
    return session->getImageData();
}
const juce::File& UpgradeEngine::getImageFile() const noexcept
{
    return session->getImageFile();
}

ProductId UpgradeEngine::getProductId() const noexcept
{
    return session->getProductId();
}
// flash reads this count and the replies after closing the ports, so both must outlast closePorts.
int UpgradeEngine::getFramesSent() const noexcept
{
    return session->getFramesSent();
}
int UpgradeEngine::getRepliesReceived() const noexcept
{
    return session->getRepliesReceived();
}

} // namespace zentor
