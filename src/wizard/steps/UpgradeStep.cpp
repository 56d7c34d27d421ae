#include "../../device/DeviceTexts.h"
#include "../FirmwareUpgradeComponent.h"

namespace zentor
{

void FirmwareUpgradeComponent::upgradeClicked()
{
    auto& clock = platform.clock;

    setCurrentStep (3);
    ensureMidiInputHandler();

    // Steps before this one took the lock; should it have gone meanwhile, no frame goes out without it.
    if (! takeUpgradeLock())
        return;

    lockStepButtons (true);

    upgradeRunning = true;
    const auto result = midiInputHandler->uploadFirmware();
    midiInputHandler->closePorts();
    upgradeRunning = false;

    noteInLog ("frames sent " + juce::String (midiInputHandler->getFramesSent()) + ", replies received "
               + juce::String (midiInputHandler->getRepliesReceived()));
    noteInLog (result.wasOk() ? juce::String ("result: upgraded") : "result: failed: " + result.getErrorMessage());
    endLog (result.wasOk() ? "flashed and reset: restarting into its new firmware" : "left in its boot-loader, or on its way back");

    // Back to the start, with a pause before the names are forgotten (none when quitting).
    const auto returnToStart = [this, &clock] (int pauseMs)
    {
        lockStepButtons (false);
        recovering = false;
        setCurrentStep (-1);

        if (pauseMs > 0)
            clock.sleep (pauseMs);

        controllerDeviceName.clear();
        bootloaderDeviceName.clear();
        setStatusText ("Firmware Upgrade");
    };

    // A quit asked for during the session was held back so that the flash was not cut short;
    // now that the session has ended, it goes ahead (the shutdown reset still takes the lock).
    if (pendingQuit != nullptr)
    {
        auto quit = std::exchange (pendingQuit, nullptr);
        returnToStart (0);
        quit();
        return;
    }

    clock.sleep (800);
    setStatusText ("Firmware Upgrade");

    if (result.wasOk())
    {
        platform.prompts.showMessageBox (MessageBoxKind::information, "Firmware Upgrade Success", kUpgradeSucceededText);
        clock.sleep (600);
        setCurrentStep (4);
    }
    else
    {
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Firmware Upgrade Error", result.getErrorMessage());
    }

    clock.sleep (300);
    returnToStart (600);

    // The session ended with the reset frame (or left its unit for the next try): no unit is in
    // this wizard's care any more.
    releaseUpgradeLock();
}

} // namespace zentor
