#include "../../device/PortNames.h"
#include "../../device/UpgradeSafety.h"
#include "../../upgrade/BootloaderUnits.h"
#include "../FirmwareUpgradeComponent.h"

namespace zentor
{

void FirmwareUpgradeComponent::eraseClicked()
{
    setCurrentStep (0);

    if (! listMidiPortNames (platform.midi, true).contains (controllerDeviceName))
    {
        // Pressed again after this window sent its unit into its boot-loader: the unit is there,
        // under its boot-loader's name, and Activate is what it waits for.
        if (hasSentUnitIntoBootloader() && isUnitsBootloaderListed())
        {
            setCurrentStep (1);
            setStatusText (kUnitWaitsForActivateText);
        }

        // Otherwise a controller that is gone is not reported: Activate simply stays disabled.
        return;
    }

    // The unit is followed through its restart by the socket it sits in, when one can be told.
    unitSocket = socketOfPort (platform.midi, controllerDeviceName);

    if (const auto refusal = refusalToBegin (platform.midi, controllerDeviceName, unitSocket))
    {
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Firmware Upgrade", deviceFailureText (*refusal));
        return;
    }

    endReturnWait();

    if (! takeUpgradeLock())
        return;

    // Kept (written to its file) only once the message went out: a run that sent nothing leaves no log.
    const auto logBegunHere = upgradeLog == nullptr;
    beginLog();
    const auto output = enterUpgradeMode (platform.midi, controllerDeviceName, unitSocket, productId, upgradeLog.get());

    // A controller that is busy is not reported either; with nothing sent, no unit is in this
    // window's care, and the lock is for the next program that needs it.
    if (output == nullptr)
    {
        if (logBegunHere)
            upgradeLog.reset();

        releaseUpgradeLock();
        return;
    }

    keepLog();
    bootloaderExpectedUntilMs = platform.clock.now() + kBootloaderArrivalMs;
    setCurrentStep (1);

    // The output stays open while the controller restarts into its boot-loader.
    platform.clock.sleep (kRestartPauseMs);
}

} // namespace zentor
