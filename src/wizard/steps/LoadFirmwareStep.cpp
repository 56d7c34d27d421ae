#include "../../firmware/FirmwareCatalogue.h"
#include "../../firmware/FirmwareDownload.h"
#include "../../firmware/FirmwareImageFile.h"
#include "../../firmware/FirmwareTexts.h"
#include "../FirmwareUpgradeComponent.h"

namespace zentor
{
namespace
{

constexpr int kRequestWaitSliceMs = 32;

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
        // answer; the reason is not shown. The window stays live meanwhile, so that a quit can
        // end the wait.
        auto abandoned = false;

        {
            const juce::ScopedValueSetter<bool> running (requestRunning, true);
            const auto waitSlice = [this] (const std::function<bool()>& finished)
            {
                platform.clock.runMessageLoop (kRequestWaitSliceMs, [&]
                                               { return finished() || pendingQuit != nullptr; });
                return pendingQuit == nullptr;
            };

            awaitFirmwareList (productId.id(), firmwareList, platform.firmwareServerBaseUrl, waitSlice, abandoned);
        }

        // A quit asked for while the catalogue was awaited goes ahead now that its request has ended.
        if (pendingQuit != nullptr)
        {
            quitNow();
            return;
        }

        if (firmwareList.getNumChildren() > 0)
        {
            const auto choice = platform.prompts.chooseFirmwareVersion (firmwareList, platform.firmwareServerBaseUrl, *this);

            if (! choice.confirmed)
                return;

            downloadAndLoadImage (choice.url);

            // A quit asked for while the image was awaited goes ahead now that the download is
            // abandoned and its file removed.
            quitNow();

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
        acceptLoadedImage ("file " + UpgradeLog::nameOnly (firmwareFile));
    else
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Load File", firmwareFailureText (FirmwareFailure::fileNotMatching));
}

void FirmwareUpgradeComponent::downloadAndLoadImage (const juce::URL& address)
{
    // Declared before the download, so that the download is released before the file goes.
    const juce::TemporaryFile downloadedImage;
    firmwareFile = downloadedImage.getFile();

    // The image as the user chose it: the catalogue's entry at that address.
    const auto addressText = address.toString (true);
    auto chosen = addressText;

    for (const auto& entry : firmwareList)
        if (platform.firmwareServerBaseUrl + entry["fw"].toString() == addressText)
            chosen = entry["name"].toString() + " v" + entry["version"].toString() + " from " + addressText;

    FirmwareDownload download (addressText, firmwareFile);
    noteInLog ("download: " + chosen);

    const auto waitIsOver = [this, &download]
    { return download.isFinished() || pendingQuit != nullptr; };
    const juce::ScopedValueSetter<bool> running (requestRunning, true);

    if (download.start())
        while (! waitIsOver())
            platform.clock.runMessageLoop (kRequestWaitSliceMs, waitIsOver);

    if (pendingQuit != nullptr)
        return;

    if (! download.isFinished() || ! download.succeeded())
    {
        noteInLog ("download of " + chosen + " failed: " + download.describeFailure());
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Firmware Donwload", firmwareFailureText (FirmwareFailure::downloadFailed));
        return;
    }

    acceptLoadedImage (chosen);
}

void FirmwareUpgradeComponent::acceptLoadedImage (const juce::String& imageForLog)
{
    midiInputHandler->setImage (readFirmwareImage (firmwareFile), firmwareFile);
    noteInLog ("image: " + imageForLog + ", " + juce::String (midiInputHandler->getImageSize()) + " bytes");

    // An image that cannot be flashed is refused now, not only when Upgrade is pressed.
    if (! isFlashableImageSize (midiInputHandler->getImageSize()))
    {
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Load File", deviceFailureText (DeviceFailure::wrongImageSize));
        return;
    }

    setCurrentStep (3, StepHold::loadingImage);
}

} // namespace zentor
