#include "../platform/Platform.h"

#include "BuildSettings.h"

namespace zentor
{

Platform& Platform::system()
{
    static Platform platform { systemMidiPorts(), systemPrompts(), systemClock(), kFirmwareServerBaseUrl };
    return platform;
}

} // namespace zentor
