#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace zentor::sim
{

/** Where a simulated controller is in its life. */
enum class ControllerMode
{
    normal,     // running its firmware, ports under its product name
    restarting, // between two lives: no ports
    bootloader, // firmware upgrade mode, ports under the upgrade port name
    unplugged   // gone until plugged in again
};

const char* nameOf (ControllerMode mode) noexcept;

/** What a simulated controller went through, as a copy taken at one moment. */
struct ControllerReport
{
    ControllerMode mode = ControllerMode::unplugged;

    /** The names its ports bear now (empty when it has none). */
    juce::String portName;

    std::vector<juce::uint8> flash;
    /** The highest flash address written since the last erase, or -1. */
    int highestWrittenAddress = -1;

    /** Whether the flash holds a whole application (always, for a unit not told its size). */
    bool applicationComplete = true;

    /** Whether it is about to restart or restarting: what it shows now is not where it will be. */
    bool restartPending = false;

    /** Whether it has come to rest: no restart pending (a unit whose boot-loader never shows
        stays restarting, and is not at rest). */
    bool isSettled() const noexcept { return ! restartPending && mode != ControllerMode::restarting; }

    /** Normal mode: enter-upgrade-mode messages obeyed, and every other message (hex), ignored. */
    int enterUpgradeMessages = 0;
    juce::StringArray ignoredMessages;

    /** Boot-loader: bytes and accepted frames received. */
    int bytesReceived = 0;
    int connectFrames = 0;
    int eraseFrames = 0;
    int resetFrames = 0;
    /** Numbers of the blocks written, in order of arrival, whether their answer got out or not. */
    std::vector<int> blocksWritten;

    /** The name of the port each accepted reset frame came in on. */
    juce::StringArray resetPortNames;

    /** Codes of the replies handed to the ports (-1 for a message without one), including
        duplicates and strays, in order. */
    std::vector<int> repliesSent;

    /** Every refused frame and bad message, in order; none of them was answered. */
    juce::StringArray protocolErrors;

    /** Times the unit came up in its boot-loader, and back in normal mode. */
    int bootloaderStarts = 0;
    int normalStarts = 0;

    int getFramesReceived() const noexcept;

    /** Everything above as JSON; the flash as one hexadecimal string of its 64 KiB. */
    juce::var toVar() const;
    juce::Result writeTo (const juce::File& file) const;
};

} // namespace zentor::sim
