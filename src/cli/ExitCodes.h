#pragma once

#include "../upgrade/UpgradeFailure.h"

#include <vector>

namespace zentor
{

/** The command line's exit status, one per kind of failure. Scripts rely on these numbers: they
    never change meaning. */
enum class ExitCode
{
    success = 0,
    failure = 1,             // anything not listed below
    usage = 2,               // unknown command or option, missing argument
    notConfirmed = 3,        // the upgrade was declined, or there was no terminal to ask
    noController = 4,        // no TarvexK7 in normal mode, several, or the named port is not one
    imageRefused = 5,        // "Wrong file size, or cannot find this file!", "Not the matching firmware !"
    serverFailure = 6,       // the catalogue could not be read, no such version, the download failed
    noBootloader = 7,        // the boot-loader's port did not appear in time
    noMidiInput = 8,         // "No MIDI Input device is open"
    noMidiOutput = 9,        // "No MIDI Output device is open"
    connectFailed = 10,      // "Could not connect to hardware"
    eraseFailed = 11,        // "Could not erase existing firmware"
    writeFailed = 12,        // "Could not write new firmware"
    resetFailed = 13,        // "Could not reset the device"
    noReturn = 14,           // the controller did not come back in normal mode in time
    busy = 15,               // another upgrade holds this computer's upgrade lock (or the lock cannot be opened)
    severalBootloaders = 16, // more than one unit in its boot-loader, or one beside the unit to upgrade
    noMidiSystem = 17,       // the system's MIDI service cannot be reached
    stationFailures = 18,    // station: at least one unit failed
    stillInBootloader = 19,  // reset: a unit stayed in its boot-loader, or none could be reached
    interrupted = 130        // Ctrl+C and the other stop signals, before a flash has started
};

int toInt (ExitCode code) noexcept;

/** The exit code of a failure, whichever layer it starts in: the one place where failures become
    exit codes. */
ExitCode exitCodeFor (const UpgradeFailure& failure) noexcept;

/** Every exit code, in the table's order. */
std::vector<ExitCode> allExitCodes();

/** What an exit code means, in one line (the README's table says the same). */
juce::String exitCodeMeaning (ExitCode code);

/** The table of exit codes as `--help` shows it. */
juce::String exitCodeTable();

} // namespace zentor

namespace zentor
{

/** How a step of a command ended: success, or the exit code and the text to show. */
struct Outcome
{
    ExitCode code = ExitCode::success;
    juce::String message;

    bool wasOk() const noexcept { return code == ExitCode::success; }

    static Outcome ok() { return {}; }
    static Outcome fail (ExitCode failureCode, juce::String text) { return { failureCode, std::move (text) }; }
};

} // namespace zentor
