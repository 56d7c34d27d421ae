#pragma once

#include "../device/DeviceTexts.h"
#include "../firmware/FirmwareTexts.h"

#include <variant>

namespace zentor
{

/** What ends an upgrade beyond what the device and firmware layers report: the run's own waits,
    the choice of an image, a stop. */
enum class RunFailure
{
    noBootloader,  // the unit's boot-loader did not appear in time, or there is none to finish
    noReturn,      // the unit did not come back in normal mode in time
    noSuchVersion, // the catalogue has no such version, or none that is the latest
    interrupted    // a stop, before a flash began
};

const char* runFailureText (RunFailure failure) noexcept;

/** Any failure of an upgrade, of the layer it starts in. The front ends decide on it, never on its
    text: the window shows the text, the command line also turns it into its exit code. */
using UpgradeFailure = std::variant<DeviceFailure, FirmwareFailure, RunFailure>;

/** The failure's one text, from its layer's table. */
const char* upgradeFailureText (const UpgradeFailure& failure) noexcept;

} // namespace zentor
