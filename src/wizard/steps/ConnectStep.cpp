#include "../../device/PortNames.h"
#include "../FirmwareUpgradeComponent.h"

namespace zentor
{

void FirmwareUpgradeComponent::connectClicked()
{
    controllerDeviceName.clear();
    setCurrentStep (-1);

    // A controller that was just plugged in may take a few seconds to show its ports.
    for (int attempt = 1; attempt <= 5; ++attempt)
    {
        if (! listMidiPortNames (platform.midi, false).isEmpty())
            break;

        platform.clock.sleep (1000);
        setWindowTitle (juce::String::formatted ("(%d)", attempt));
    }

    const auto choice = platform.prompts.chooseDevice (*this, platform.midi);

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
    else if (debugMode)
    {
        productId = debugProductId;
        setWindowTitle (productDisplayName (productId.id()));
        setCurrentStep (0);
    }
    else
    {
        platform.prompts.showMessageBox (MessageBoxKind::information, "Firmware Upgrade",
                                         isUpgradePortName (controllerDeviceName)
                                             ? "It looks like your device is already in firmware upgrade mode. \n"
                                               "Please turn off and turn on the device and try again."
                                             : "This device is not able to be upgraded by this software.");
    }
}

} // namespace zentor
