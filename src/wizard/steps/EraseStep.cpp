#include "../../device/PortNames.h"
#include "../../device/UpgradeSafety.h"
#include "../../device/WireProtocol.h"
#include "../FirmwareUpgradeComponent.h"

namespace zentor
{

void FirmwareUpgradeComponent::eraseClicked()
{
    setCurrentStep (0);

    // A controller that is gone is not reported: Activate simply stays disabled.
    if (! listMidiPortNames (platform.midi, true).contains (controllerDeviceName))
        return;

    // The message would restart a unit into a boot-loader indistinguishable from the one already
    // there (and a boot-loader itself must never get it).
    if (isUpgradePortName (controllerDeviceName) || countBootloaderUnits (platform.midi) > 0)
    {
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Firmware Upgrade", deviceFailureText (DeviceFailure::bootloaderPresent));
        return;
    }

    if (! takeUpgradeLock())
        return;

    auto output = openOutputNamed (platform.midi, controllerDeviceName);

    // A controller that is busy is not reported either.
    if (output == nullptr)
        return;

    beginLog();
    output->sendMessageNow (enterUpgradeModeMessage (productId));
    noteInLog ("enter-upgrade-mode message sent to " + controllerDeviceName);
    bootloaderExpectedUntilMs = juce::Time::getMillisecondCounterHiRes() + kBootloaderArrivalMs;
    setCurrentStep (1);

    // The output stays open while the controller restarts into its boot-loader.
    platform.clock.sleep (kRestartPauseMs);
}

} // namespace zentor
