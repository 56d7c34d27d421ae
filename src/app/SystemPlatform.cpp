/*
 * Makes the process's one platform on first call; the lock is made first, so it is destroyed last.
 */
#include "FirmwareUpgraderApp.h"

#include "../platform/LogFolder.h"

#include "BuildSettings.h"

namespace zentor
{

Platform& systemPlatform()
{
    static const auto lock = makeSystemUpgradeLock();
    static Platform platform { systemMidiPorts(), systemPrompts(), systemClock(), *lock, kFirmwareServerBaseUrl, upgradeLogFolder() };
    return platform;
}

} // namespace zentor
