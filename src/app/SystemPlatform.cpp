#include "FirmwareUpgraderApp.h"

#include "BuildSettings.h"

namespace zentor
{

Platform& systemPlatform()
{
    static const auto lock = makeSystemUpgradeLock();
    static Platform platform { systemMidiPorts(), systemPrompts(), systemClock(), *lock, kFirmwareServerBaseUrl };
    return platform;
}

} // namespace zentor
