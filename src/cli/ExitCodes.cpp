#include "ExitCodes.h"

namespace zentor
{

int toInt (ExitCode code) noexcept
{
    return static_cast<int> (code);
}

ExitCode exitCodeFor (DeviceFailure failure) noexcept
{
    // clang-format off
    switch (failure)
    {
        case DeviceFailure::noMidiInput:            return ExitCode::noMidiInput;
        case DeviceFailure::noMidiOutput:           return ExitCode::noMidiOutput;
        case DeviceFailure::wrongImageSize:         return ExitCode::imageRefused;
        case DeviceFailure::connectFailed:          return ExitCode::connectFailed;
        case DeviceFailure::eraseFailed:            return ExitCode::eraseFailed;
        case DeviceFailure::writeFailed:            return ExitCode::writeFailed;
        case DeviceFailure::resetFailed:            return ExitCode::resetFailed;
        case DeviceFailure::notUpgradable:
        case DeviceFailure::alreadyInUpgradeMode:   return ExitCode::noController;
        case DeviceFailure::severalBootloaders:
        case DeviceFailure::bootloaderPresent:      return ExitCode::severalBootloaders;
        case DeviceFailure::upgradeBusy:
        case DeviceFailure::upgradeLockUnavailable: return ExitCode::busy;
    }
    // clang-format on

    return ExitCode::failure;
}

juce::String exitCodeTable()
{
    return "Exit codes:\n"
           "    0  success\n"
           "    1  any other failure\n"
           "    2  usage: unknown command or option, missing argument\n"
           "    3  not confirmed: declined, or no terminal to ask (use --yes)\n"
           "    4  no controller: no TarvexK7 in normal mode, several (use --port), or not a TarvexK7\n"
           "    5  image refused: wrong size, missing, or not the matching firmware\n"
           "    6  firmware server: catalogue unavailable, no such version, download failed\n"
           "    7  the boot-loader's port did not appear\n"
           "    8  No MIDI Input device is open\n"
           "    9  No MIDI Output device is open\n"
           "   10  Could not connect to hardware\n"
           "   11  Could not erase existing firmware\n"
           "   12  Could not write new firmware\n"
           "   13  Could not reset the device\n"
           "   14  the controller did not come back in normal mode\n"
           "   15  busy: another upgrade runs on this computer (the window or another command line)\n"
           "   16  several units in firmware upgrade mode, or one beside the unit to upgrade\n"
           "   17  no MIDI system: the computer's MIDI service cannot be reached\n"
           "   18  station: at least one unit failed (each unit's own code is in its line)\n"
           "   19  reset: a unit stayed in its boot-loader (use --recover), or none could be reached\n"
           "  130  interrupted before the flash started (once it has started, the upgrade is finished);\n"
           "       station: stopped, with no unit failed (the unit in progress is finished first)\n";
}

} // namespace zentor
