#include "FirmwareUpgraderApp.h"

#include "../platform/ProcessSafety.h"

// Before main, and so before JUCE opens its display connection or a MIDI device: neither may
// become the standard output or error of a program started without them.
static const bool standardStreamsOpen = (zentor::ensureStandardStreamsOpen(), true);

/** The upgrader on the computer's own services. */
class UpgraderApplication final : public FirmwareUpgraderApp
{
public:
    UpgraderApplication()
        : FirmwareUpgraderApp (zentor::systemPlatform())
    {
    }
};

START_JUCE_APPLICATION (UpgraderApplication)
