/*
 * Finds the one text for a failure: the type held in the variant picks the device, firmware or run
 * table, and the value picks the entry.
 */
#include "UpgradeFailure.h"

namespace zentor
{

const char* runFailureText (RunFailure failure) noexcept
{
    // clang-format off
    switch (failure)
    {
        case RunFailure::noBootloader:  return "The controller did not restart into its boot-loader";
        case RunFailure::noReturn:      return "The controller did not come back in normal mode";
        case RunFailure::noSuchVersion: return "No such firmware version on the server";
        case RunFailure::interrupted:   return "Interrupted";
    }
    // clang-format on

    return "";
}

const char* upgradeFailureText (const UpgradeFailure& failure) noexcept
{
    if (const auto* device = std::get_if<DeviceFailure> (&failure))
        return deviceFailureText (*device);

    if (const auto* firmware = std::get_if<FirmwareFailure> (&failure))
        return firmwareFailureText (*firmware);

    // Two of the three alternatives are ruled out by now; a fourth added to the variant without
    // its own test would make std::get throw, which noexcept turns into termination.
    return runFailureText (std::get<RunFailure> (failure));
}

} // namespace zentor
