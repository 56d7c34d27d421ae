#include "../../device/DeviceTexts.h"
#include "../../upgrade/Journal.h"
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
    keepLog();

    // Counted while the unit is in its boot-loader, before the session's reset restarts it (the
    // name of a unit found in its boot-loader is not known).
    returnWait = std::make_unique<UnitReturnWait> (platform.midi, platform.clock, recovering ? juce::String() : controllerDeviceName, unitSocket);

    upgradeRunning = true;
    const auto failure = midiInputHandler->flash (upgradeLog.get());
    const auto flashed = ! failure.has_value();
    upgradeRunning = false;

    // The unit was in its boot-loader for the session: its arrival is no longer awaited.
    bootloaderExpectedUntilMs = 0.0;

    Journal journal (upgradeLog.get());

    if (flashed)
        journal.upgraded();
    else
        journal.failed (deviceFailureText (*failure));

    const auto logFile = upgradeLog != nullptr ? upgradeLog->getFile() : juce::File();

    // A failed unit stays in its boot-loader until the window closes and resets it: its log goes
    // on until then, and ends with where the unit ended up.
    if (flashed)
        endLog ("flashed and reset: restarting into its new firmware");
    else
        noteInLog ("the unit: left in its boot-loader, or on its way back; it is reset when the window closes");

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

    if (flashed)
    {
        platform.prompts.showMessageBox (MessageBoxKind::information, "Firmware Upgrade Success", kUpgradeSucceededText);
        clock.sleep (600);
        setCurrentStep (4);
    }
    else
    {
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Firmware Upgrade Error", logFile == juce::File() ? juce::String (deviceFailureText (*failure)) : deviceFailureText (*failure) + juce::String ("\n\n") + logForSupportText (logFile));
    }

    clock.sleep (300);
    returnToStart (600);

    // A flashed unit is restarting: the lock stays with this window until the unit is back in
    // normal mode, so that no other program takes the boot-loader it shows meanwhile for one left
    // behind. A failed one was left for the next try: no unit is in this wizard's care any more.
    if (flashed && returnWait != nullptr)
    {
        returnWait->start ([this] (bool)
                           { releaseUpgradeLock(); });
    }
    else
    {
        returnWait.reset();
        releaseUpgradeLock();
    }
}

} // namespace zentor
