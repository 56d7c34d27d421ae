/*
 * Assembles the program's one Platform from the system's ports, dialogs, clock and upgrade lock on
 * first use.
 */
#include "../platform/Platform.h"

#include "BuildSettings.h"

namespace zentor
{

Platform& Platform::system()
{
    // Made before the platform that refers to it; statics are destroyed in reverse order, so the
    // lock outlives it.
    static const auto lock = makeSystemUpgradeLock();
    static Platform platform { systemMidiPorts(), systemPrompts(), systemClock(), *lock, kFirmwareServerBaseUrl };
    return platform;
}

} // namespace zentor
