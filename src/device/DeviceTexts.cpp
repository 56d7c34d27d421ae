/*
 * Turns failure and stage codes into fixed words: sentences for people and short keys for scripts.
 * Each lookup is a switch returning a string literal, so the pointer stays valid for the whole run
 * and is never freed by the caller. No switch has a default, which lets a compiler warn when an
 * enumerator is added without its text. A value outside the enumeration yields an empty string,
 * never null.
 */
#include "DeviceTexts.h"

namespace zentor
{

const char* deviceFailureText (DeviceFailure failure) noexcept
{
    // clang-format off
    switch (failure)
    {
        case DeviceFailure::noMidiInput:            return "No MIDI Input device is open";
        case DeviceFailure::noMidiOutput:           return "No MIDI Output device is open";
        // UploadSession gives this for sizes outside 512 to 63487 bytes; its size starts at 0, so
        // an upload with no image set ends here too.
        case DeviceFailure::wrongImageSize:         return "Wrong file size, or cannot find this file!";
        // UploadSession gives up after 180 polls of 33 ms without a reply, about 5.9 s.
        case DeviceFailure::connectFailed:          return "Could not connect to hardware";
        case DeviceFailure::eraseFailed:            return "Could not erase existing firmware";
        case DeviceFailure::writeFailed:            return "Could not write new firmware";
        // In UploadSession this follows the acknowledgement of the last block, so the image has
        // been written by then.
        case DeviceFailure::resetFailed:            return "Could not reset the device";

        case DeviceFailure::notUpgradable:          return "This device is not able to be upgraded by this software.";
        case DeviceFailure::alreadyInUpgradeMode:   return "It looks like your device is already in firmware upgrade mode.";

        case DeviceFailure::severalBootloaders:     return "More than one device is in firmware upgrade mode.\n"
                                                           "Leave only the unit to upgrade connected, then try again.";
        case DeviceFailure::bootloaderNotAtSocket:  return "The unit's firmware upgrade port is not at its USB socket, and another device is in firmware upgrade mode.\n"
                                                           "Leave only the unit to upgrade connected, then try again.";
        case DeviceFailure::bootloaderPresent:      return "A device is already in firmware upgrade mode.\n"
                                                           "Finish its upgrade, or turn it off and on, before upgrading another one.";
        case DeviceFailure::upgradeBusy:            return "Another firmware upgrade is running on this computer.\n"
                                                           "Wait until it has finished, then try again.";
        case DeviceFailure::upgradeLockUnavailable: return "This computer's upgrade lock could not be opened, so no upgrade can start safely.";
    }
    // clang-format on

    return "";
}

const char* uploadStageText (UploadStage stage) noexcept
{
    // clang-format off
    switch (stage)
    {
        case UploadStage::connecting:  return "Connecting...";
        case UploadStage::erasing:     return "Erasing...";
        case UploadStage::installing:  return "Installing...";
        case UploadStage::resetting:   return "Resetting...";
    }
    // clang-format on

    return "";
}

const char* uploadStageKey (UploadStage stage) noexcept
{
    // clang-format off
    switch (stage)
    {
        case UploadStage::connecting:  return "connect";
        case UploadStage::erasing:     return "erase";
        // Differs from the status text's "Installing..."; rewording that line must leave this key
        // alone, or scripts matching it break.
        case UploadStage::installing:  return "write";
        case UploadStage::resetting:   return "reset";
    }
    // clang-format on

    return "";
}

juce::String logForSupportText (const juce::File& log)
{
    // An empty file, as UpgradeLog::getFile() returns when nothing was kept, would leave the
    // sentence ending at the colon.
    return "The log of this upgrade, for Zentor's support: " + log.getFullPathName();
}

} // namespace zentor
