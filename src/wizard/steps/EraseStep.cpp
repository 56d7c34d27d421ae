#include "../../device/PortNames.h"
#include "../../device/WireProtocol.h"
#include "../FirmwareUpgradeComponent.h"

namespace zentor
{

void FirmwareUpgradeComponent::eraseClicked()
{
    setCurrentStep (0);

    auto output = listMidiPortNames (platform.midi, true).contains (controllerDeviceName)
        ? openOutputNamed (platform.midi, controllerDeviceName)
        : nullptr;

    // A controller that is gone or busy is not reported: Activate simply stays disabled.
    if (output == nullptr)
        return;

    output->sendMessageNow (enterUpgradeModeMessage (productId));
    setCurrentStep (1);

    // The output stays open while the controller restarts into its boot-loader.
    platform.clock.sleep (1200);
}

} // namespace zentor
