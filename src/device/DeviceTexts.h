#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** Everything that can go wrong in talking to a controller, as the program decides on it; each
    has one text, the one both front ends show (deviceFailureText). */
enum class DeviceFailure
{
    // The upload session's, in the order it meets them.
    noMidiInput,
    noMidiOutput,
    wrongImageSize,
    connectFailed,
    eraseFailed,
    writeFailed,
    resetFailed,

    // The port a user chose.
    notUpgradable,
    alreadyInUpgradeMode,

    // What keeps a unit from being stranded or confused with another.
    severalBootloaders,
    bootloaderNotAtSocket,
    bootloaderPresent,
    upgradeBusy,
    upgradeLockUnavailable
};

const char* deviceFailureText (DeviceFailure failure) noexcept;

/** The stages of an upload session, as it reports them. */
enum class UploadStage
{
    connecting,
    erasing,
    installing,
    resetting
};

/** The status line's text: "Connecting...", "Erasing...", "Installing...", "Resetting...". */
const char* uploadStageText (UploadStage stage) noexcept;

/** A name for scripts: "connect", "erase", "write", "reset". */
const char* uploadStageKey (UploadStage stage) noexcept;

/** Where a failed upgrade's log is, as both front ends say it. */
juce::String logForSupportText (const juce::File& log);

/** What both front ends say when an upgrade has succeeded. */
inline constexpr const char* kUpgradeSucceededText = "Your firmware has been upgraded!";

} // namespace zentor
