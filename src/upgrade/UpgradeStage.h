#pragma once

#include "../device/DeviceTexts.h"

namespace zentor
{

/** The stages of one unit's upgrade, from the enter-upgrade-mode message to the reset of whatever
    was left in a boot-loader, for every front end alike. The session's own are among them. */
enum class UpgradeStage
{
    enterUpgradeMode,
    awaitBootloader,
    connect,
    erase,
    write,
    reset,
    awaitReturn,
    resetLeftovers
};

/** The stage a session's report stands for. */
UpgradeStage upgradeStageOf (UploadStage stage) noexcept;

/** A name for scripts and logs: "enterUpgradeMode", "waitForBootloader", "connect", "erase",
    "write", "reset", "waitForReturn", "resetLeftovers". */
const char* upgradeStageKey (UpgradeStage stage) noexcept;

/** What a person is shown: the session's stages as the status line says them ("Connecting..."). */
const char* upgradeStageText (UpgradeStage stage) noexcept;

} // namespace zentor
