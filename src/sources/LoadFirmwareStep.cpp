#include "../transfer/MidiInputHandler.h"
#include "FirmwareCatalogue.h"
#include "FirmwareDownload.h"

namespace zentor
{
namespace
{

/** Process-wide: while a run waits for its download, the message loop runs and this step's button
    can be clicked again; that click must find the run under way and leave it alone. */
bool loadFirmwareBusy = false;

constexpr int kDownloadWaitSliceMs = 32;

} // namespace

void FirmwareUpgradeComponent::loadFirmwareClicked()
{
    if (loadFirmwareBusy)
        return;

    setCurrentStep (2);
    stepButtons[0].setEnabled (false);
    stepButtons[1].setEnabled (false);

    ensureMidiInputHandler();

    const juce::ScopedValueSetter<bool> busy (loadFirmwareBusy, true);

    const auto acceptImage = [this]
    {
        midiInputHandler->loadFirmwareImage (firmwareFile);
        setCurrentStep (3);
        stepButtons[0].setEnabled (false);
        stepButtons[1].setEnabled (false);
    };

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

            // Declared before the download, so that the download is released before the file goes.
            const juce::TemporaryFile downloadedImage;
            firmwareFile = downloadedImage.getFile();

            FirmwareDownload download (choice.url.toString (true), firmwareFile);

            if (download.start())
                while (! download.isFinished())
                    platform.clock.runMessageLoop (kDownloadWaitSliceMs, [&download] { return download.isFinished(); });

            if (! download.isFinished() || ! download.succeeded())
            {
                platform.prompts.showMessageBox (MessageBoxKind::warning, "Firmware Donwload", "Could not download firmware file");
                return;
            }

            acceptImage();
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
        acceptImage();
    else
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Load File", "Not the matching firmware !");
}

} // namespace zentor
