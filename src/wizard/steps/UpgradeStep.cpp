#include "../FirmwareUpgradeComponent.h"

namespace zentor
{

void FirmwareUpgradeComponent::upgradeClicked()
{
    auto& clock = platform.clock;

    setCurrentStep (3);
    ensureMidiInputHandler();
    lockStepButtons (true);

    upgradeRunning = true;
    const auto result = midiInputHandler->uploadFirmware();
    midiInputHandler->closePorts();
    upgradeRunning = false;

    const auto returnToStart = [this]
    {
        lockStepButtons (false);
        setCurrentStep (-1);
        controllerDeviceName.clear();
        bootloaderDeviceName.clear();
        setStatusText ("Firmware Upgrade");
    };

    // A quit asked for during the session was held back so that the flash was not cut short;
    // now that the session has ended, it goes ahead.
    if (pendingQuit != nullptr)
    {
        auto quit = std::exchange (pendingQuit, nullptr);
        returnToStart();
        quit();
        return;
    }

    clock.sleep (800);
    setStatusText ("Firmware Upgrade");

    if (result.wasOk())
    {
        platform.prompts.showMessageBox (MessageBoxKind::information, "Firmware Upgrade Success", "Your firmware has been upgraded!");
        clock.sleep (600);
        setCurrentStep (4);
    }
    else
    {
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Firmware Upgrade Error", result.getErrorMessage());
    }

    clock.sleep (300);
    lockStepButtons (false);
    setCurrentStep (-1);
    clock.sleep (600);
    controllerDeviceName.clear();
    bootloaderDeviceName.clear();
    setStatusText ("Firmware Upgrade");
}

} // namespace zentor
