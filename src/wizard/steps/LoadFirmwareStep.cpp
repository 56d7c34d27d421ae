#include "../../firmware/FirmwareCatalogue.h"
#include "../../firmware/FirmwareDownload.h"
#include "../../firmware/FirmwareImageFile.h"
#include "../../firmware/FirmwareTexts.h"
#include "../FirmwareUpgradeComponent.h"

namespace zentor
{
namespace
{

constexpr int kDownloadWaitSliceMs = 32;

} // namespace

void FirmwareUpgradeComponent::loadFirmwareClicked()
{
    if (loadFirmwareBusy)
        return;

    setCurrentStep (2, StepHold::loadingImage);
    ensureMidiInputHandler();

    const juce::ScopedValueSetter<bool> busy (loadFirmwareBusy, true);

    if (useOnlineFirmware)
    {
        firmwareList = juce::ValueTree ("firmwares");

        // Whatever went wrong, the list is left without entries and the file chooser is the
        // answer; the reason is not shown.
        fetchFirmwareList (productId.id(), firmwareList, platform.firmwareServerBaseUrl);

        if (firmwareList.getNumChildren() > 0)
        {
            const auto choice = platform.prompts.chooseFirmwareVersion (firmwareList, platform.firmwareServerBaseUrl, *this);

            if (! choice.confirmed)
                return;

            downloadAndLoadImage (choice.url);

            // A quit asked for while the image was awaited goes ahead now that the download is
            // abandoned and its file removed.
            if (pendingQuit != nullptr)
                std::exchange (pendingQuit, nullptr)();

            return;
        }
    }

    const auto chosen = platform.prompts.chooseFirmwareFile (firmwareFile);

    if (! chosen.has_value())
        return;

    firmwareFile = *chosen;
    const auto name = firmwareFile.getFileNameWithoutExtension().toLowerCase().trim();

    // The product the session was created for, normally the one Connect identified.
    if (isMatchingFirmwareFile (name, midiInputHandler->getProductId().id()))
        acceptLoadedImage();
    else
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Load File", firmwareFailureText (FirmwareFailure::fileNotMatching));
}

void FirmwareUpgradeComponent::downloadAndLoadImage (const juce::URL& address)
{
    // Declared before the download, so that the download is released before the file goes.
    const juce::TemporaryFile downloadedImage;
    firmwareFile = downloadedImage.getFile();

    FirmwareDownload download (address.toString (true), firmwareFile);
    noteInLog ("download: " + address.toString (true));

    const auto waitIsOver = [this, &download]
    { return download.isFinished() || pendingQuit != nullptr; };
    const juce::ScopedValueSetter<bool> running (downloadRunning, true);

    if (download.start())
        while (! waitIsOver())
            platform.clock.runMessageLoop (kDownloadWaitSliceMs, waitIsOver);

    if (pendingQuit != nullptr)
        return;

    if (! download.isFinished() || ! download.succeeded())
    {
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Firmware Donwload", firmwareFailureText (FirmwareFailure::downloadFailed));
        return;
    }

    acceptLoadedImage();
}

void FirmwareUpgradeComponent::acceptLoadedImage()
{
    midiInputHandler->setImage (readFirmwareImage (firmwareFile), firmwareFile);
    noteInLog ("image: " + UpgradeLog::nameOnly (firmwareFile) + ", " + juce::String (midiInputHandler->getImageSize()) + " bytes");

    // An image that cannot be flashed is refused now, not only when Upgrade is pressed.
    if (! isFlashableImageSize (midiInputHandler->getImageSize()))
    {
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Load File", deviceFailureText (DeviceFailure::wrongImageSize));
        return;
    }

    setCurrentStep (3, StepHold::loadingImage);
}

} // namespace zentor
