#include "../transfer/MidiInputHandler.h"

namespace zentor
{

// Fetching the catalogue, the version dialog and the download come with the firmware sources;
// until then this step only offers a local file.
void FirmwareUpgradeComponent::loadFirmwareClicked()
{
}

} // namespace zentor
