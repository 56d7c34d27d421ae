/*
 * Carries out Activate: pauses, lets the user pick the boot-loader's port, opens it and moves the
 * wizard on to step 2. Cancelling, picking another port or failing to open it leaves the wizard at
 * step 1, from which Activate can be pressed again. Both ways end in one log note that tells
 * whether the ports are open.
 */
#include "../../device/PortNames.h"
#include "../../device/UpgradeSafety.h"
#include "../../upgrade/Journal.h"
#include "../FirmwareUpgradeComponent.h"

namespace zentor
{

void FirmwareUpgradeComponent::activateClicked()
{
    setCurrentStep (1);
    platform.clock.sleep (kBootloaderSettlePauseMs);
    ensureMidiInputHandler();

    // By the rule in enabledStepButtons(), step 1 with this hold leaves Activate alone enabled
    // (from 2, below 3) while the dialog is open.
    setCurrentStep (1, StepHold::activating);

    const auto choice = platform.prompts.chooseDevice (*this, platform.midi, platform.clock);
    auto activated = false;

    if (choice.confirmed)
    {
        bootloaderDeviceName = choice.name;

        // Debug mode lets a port of any name through to openBootloader().
        if (! debugMode && ! isUpgradePortName (bootloaderDeviceName))
        {
            platform.prompts.showMessageBox (MessageBoxKind::warning, "Step 3",
                                             "Please select the unit \"Zentor firmware upgrade\"");
        }
        else if (const auto failure = midiInputHandler->openBootloader (bootloaderDeviceName, unitSocket))
        {
            if (*failure == DeviceFailure::noMidiInput || *failure == DeviceFailure::noMidiOutput)
                platform.prompts.showMessageBox (MessageBoxKind::information, "Midi Device",
                                                 "Could not open the selected MIDI input device: " + bootloaderDeviceName);
            else
                platform.prompts.showMessageBox (MessageBoxKind::warning, "Step 3", deviceFailureText (*failure));
        }
        else
        {
            // Reached when openBootloader() returned no failure, which means that the ports are
            // open.
            activated = true;
        }
    }

    noteInLog ("Activate: " + (choice.confirmed ? Journal::names ({ bootloaderDeviceName }) : juce::String ("dismissed")) + (activated ? ", ports open" : ", not activated"));

    // Step 2 with this hold enables steps 1 to 3, less Erase during a recovery.
    if (activated)
        setCurrentStep (2, StepHold::bootloaderOpen);
    else
        setCurrentStep (1);
}

} // namespace zentor
