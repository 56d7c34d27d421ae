#include "../../device/DeviceTexts.h"
#include "../../device/PortNames.h"
#include "../../device/UpgradeSafety.h"
#include "../../upgrade/BootloaderUnits.h"
#include "../FirmwareUpgradeComponent.h"

namespace zentor
{

void FirmwareUpgradeComponent::connectClicked()
{
    endReturnWait();
    controllerDeviceName.clear();
    unitSocket.clear();

    // Starting over: whatever recovery was under way ends, and with it the wizard's hold on the
    // machine's upgrade lock (a unit Erase sent into its boot-loader is still reset at the end).
    if (recovering)
    {
        recovering = false;
        endLog ("left as it was: the recovery was not carried out");
        releaseUpgradeLock();
    }

    // A failed upgrade's log stays open for the reset at closing; an upgrade started over gets a
    // log of its own.
    if (upgradeLog != nullptr)
        endLog ("as the failed upgrade left it, " + juce::String (countBootloaderUnits (platform.midi))
                + " unit(s) in a boot-loader: the upgrade was started over");

    setCurrentStep (-1);

    // A controller that was just plugged in may take a few seconds to show its ports.
    for (int attempt = 1; attempt <= 5; ++attempt)
    {
        if (! listMidiPortNames (platform.midi, false).isEmpty())
            break;

        platform.clock.sleep (1000);
        setWindowTitle (juce::String::formatted ("(%d)", attempt));
    }

    const auto choice = platform.prompts.chooseDevice (*this, platform.midi, platform.clock);

    if (! choice.confirmed)
    {
        setWindowTitle ({});
        return;
    }

    controllerDeviceName = choice.name;
    productId = identifyProduct (controllerDeviceName);

    if (productId.id() != kUnknownProductId)
    {
        setWindowTitle (productDisplayName (productId.id()));
        setCurrentStep (0);
    }
    else if (isUpgradePortName (controllerDeviceName))
    {
        // A unit already in its boot-loader, most likely after an upgrade that was cut short:
        // it can be finished from here. In debug mode too: a boot-loader must never be sent the
        // enter-upgrade-mode message that Erase would send it.

        if (platform.prompts.askQuestion (MessageBoxKind::information, "Firmware Upgrade", finishUpgradeQuestion(),
                                          "Finish Upgrade", "Cancel"))
            startRecovery();
    }
    else if (debugMode)
    {
        productId = debugProductId;
        setWindowTitle (productDisplayName (productId.id()));
        setCurrentStep (0);
    }
    else
    {
        platform.prompts.showMessageBox (MessageBoxKind::information, "Firmware Upgrade", deviceFailureText (DeviceFailure::notUpgradable));
    }
}

void FirmwareUpgradeComponent::startRecovery()
{
    if (const auto refusal = refusalToOpenBootloader (platform.midi))
    {
        platform.prompts.showMessageBox (MessageBoxKind::warning, "Firmware Upgrade", deviceFailureText (*refusal));
        return;
    }

    // The unit went while the question was open.
    if (countBootloaderUnits (platform.midi) == 0 || ! takeUpgradeLock())
        return;

    productId = kSupportedProductId;

    // The session copies the product when it is made: one made for another product cannot finish it.
    if (midiInputHandler != nullptr && midiInputHandler->getProductId().id() != kSupportedProductId)
    {
        midiInputHandler->closePorts();
        midiInputHandler.reset();
    }

    recovering = true;
    beginLog();
    setWindowTitle (productDisplayName (productId.id()));
    setCurrentStep (1);
}

} // namespace zentor
