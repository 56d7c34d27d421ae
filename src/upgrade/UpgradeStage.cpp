/*
 * Places a session's UploadStage among the stages of a whole upgrade, then gives any such stage a
 * key for logs and a text for people. The four stages shared with the session take both strings
 * from the device layer, so the wording cannot drift apart; the other four have theirs here.
 */
#include "UpgradeStage.h"

namespace zentor
{

UpgradeStage upgradeStageOf (UploadStage stage) noexcept
{
    // clang-format off
    switch (stage)
    {
        case UploadStage::connecting:  return UpgradeStage::connect;
        case UploadStage::erasing:     return UpgradeStage::erase;
        case UploadStage::installing:  return UpgradeStage::write;
        // Leaves for the return below, which also takes a value outside the enum. With no default
        // label, a compiler can warn about a new stage that has no case and would pass for a
        // reset.
        case UploadStage::resetting:   break;
    }
    // clang-format on

    return UpgradeStage::reset;
}

// Keys need not match the enumerators: awaitReturn gives "waitForReturn".
const char* upgradeStageKey (UpgradeStage stage) noexcept
{
    // clang-format off
    switch (stage)
    {
        case UpgradeStage::enterUpgradeMode:  return "enterUpgradeMode";
        case UpgradeStage::awaitBootloader:   return "waitForBootloader";
        case UpgradeStage::connect:           return uploadStageKey (UploadStage::connecting);
        case UpgradeStage::erase:             return uploadStageKey (UploadStage::erasing);
        case UpgradeStage::write:             return uploadStageKey (UploadStage::installing);
        case UpgradeStage::reset:             return uploadStageKey (UploadStage::resetting);
        case UpgradeStage::awaitReturn:       return "waitForReturn";
        case UpgradeStage::resetLeftovers:    break;
    }
    // clang-format on

    return "resetLeftovers";
}

// Undoes upgradeStageOf for the shared stages: installing arrives as write and is looked up as
// installing again.
const char* upgradeStageText (UpgradeStage stage) noexcept
{
    // clang-format off
    switch (stage)
    {
        case UpgradeStage::enterUpgradeMode:  return "Entering upgrade mode...";
        case UpgradeStage::awaitBootloader:   return "Waiting for the boot-loader...";
        case UpgradeStage::connect:           return uploadStageText (UploadStage::connecting);
        case UpgradeStage::erase:             return uploadStageText (UploadStage::erasing);
        case UpgradeStage::write:             return uploadStageText (UploadStage::installing);
        case UpgradeStage::reset:             return uploadStageText (UploadStage::resetting);
        case UpgradeStage::awaitReturn:       return "Waiting for the controller to come back...";
        case UpgradeStage::resetLeftovers:    break;
    }
    // clang-format on

    return "Restarting any controller left in its boot-loader...";
}

} // namespace zentor
