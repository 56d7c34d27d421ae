#include "../../firmware/CatalogueEntries.h"
#include "../../firmware/FirmwareCatalogue.h"
#include "../../firmware/FirmwareImageFile.h"
#include "../../firmware/FirmwareTexts.h"
#include "../../firmware/ImageFetch.h"
#include "../../upgrade/Journal.h"
#include "../FirmwareUpgradeComponent.h"

namespace zentor
{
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
    const juce::TemporaryFile downloadedImage;
    firmwareFile = downloadedImage.getFile();

    // The image as the user chose it: the catalogue's entry at that address.
    const auto addressText = address.toString (true);
    auto chosen = Journal::names ({ addressText });

    for (const auto& entry : firmwareList)
        if (catalogueEntryAddress (platform.firmwareServerBaseUrl, entry) == addressText)
            chosen = Journal::catalogueImage (entry["name"].toString(), entry["version"].toString(), addressText);

    noteInLog ("download: " + chosen);
    const juce::ScopedValueSetter<bool> running (requestRunning, true);
    const auto waitSlice = [this] (const std::function<bool()>& finished)
    {
        platform.clock.runMessageLoop (kRequestWaitSliceMs, [&]
                                       { return finished() || pendingQuit != nullptr; });
        return pendingQuit == nullptr;
    };

    ImageFetchProblem problem;
    const auto end = fetchImage (addressText, firmwareFile, waitSlice, 0, problem);

    if (pendingQuit != nullptr)
        return;

    if (end != ImageFetchEnd::received)
    {
        Journal (upgradeLog.get()).downloadFailed (chosen, problem);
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
