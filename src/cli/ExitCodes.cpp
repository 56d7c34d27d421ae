/*
 * Turns a failure from the device, firmware or run layer into the process's exit code, and keeps
 * the texts that explain those codes. exitCodeFor sorts by the type the variant holds, then by the
 * enumerator within it, and several failures may share a code. The texts live in a single static
 * table, kMeanings; the list of codes, the lookup of one meaning and the help text are loops over
 * it, so its order is the order they give. The functions hold no changing state.
 */
#include "ExitCodes.h"

namespace zentor
{

// The number is the enumerator's own value, so interrupted gives 130.
int toInt (ExitCode code) noexcept
{
    return static_cast<int> (code);
}

// The first test that matches decides: device, then firmware, then run failures. For example,
// DeviceFailure::wrongImageSize and FirmwareFailure::fileNotMatching both end as imageRefused (5).
// A value that no case names leaves its switch and reaches the last return, failure (1).
ExitCode exitCodeFor (const UpgradeFailure& failure) noexcept
{
    // clang-format off
    if (const auto* device = std::get_if<DeviceFailure> (&failure))
    {
        // There is no default case, so a compiler that checks switches over enums can point out an
        // enumerator added without a code here.
        switch (*device)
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
            case DeviceFailure::bootloaderNotAtSocket:
            case DeviceFailure::bootloaderPresent:      return ExitCode::severalBootloaders;
            case DeviceFailure::upgradeBusy:
            case DeviceFailure::upgradeLockUnavailable: return ExitCode::busy;
        }
    }
    else if (const auto* firmware = std::get_if<FirmwareFailure> (&failure))
    {
        // Whatever kept the image from being had is the server's, but an image refused by its name.
        return *firmware == FirmwareFailure::fileNotMatching ? ExitCode::imageRefused : ExitCode::serverFailure;
    }
    else
    {
        // std::get throws when the variant holds another type, and in a noexcept function that
        // ends the program: a further alternative in UpgradeFailure needs a branch of its own
        // above.
        switch (std::get<RunFailure> (failure))
        {
            case RunFailure::noBootloader:              return ExitCode::noBootloader;
            case RunFailure::noReturn:                  return ExitCode::noReturn;
            // The catalogue was read but lacks the version; this shares code 6 with catalogue and
            // download failures.
            case RunFailure::noSuchVersion:             return ExitCode::serverFailure;
            case RunFailure::interrupted:               return ExitCode::interrupted;
        }
    }
    // clang-format on

    return ExitCode::failure;
}

namespace
{

// A code paired with its explanation; the text is a string literal, so the pointer stays valid for
// the program's whole run.
struct Meaning
{
    ExitCode code;
    const char* text;
};

// The one table of what each code means: --help prints it, and the README's table is checked
// against it.
// clang-format off
const Meaning kMeanings[] {
    { ExitCode::success,            "success" },
    { ExitCode::failure,            "any other failure" },
    { ExitCode::usage,              "usage: unknown command or option, missing argument, a --log that cannot be written" },
    { ExitCode::notConfirmed,       "not confirmed: declined, or no terminal to ask (use --yes)" },
    { ExitCode::noController,       "no controller: none in normal mode, several (use --port), or not a TarvexK7" },
    { ExitCode::imageRefused,       "image refused: \"Wrong file size, or cannot find this file!\", \"Not the matching firmware !\"" },
    { ExitCode::serverFailure,      "firmware server: catalogue unavailable, no such version, \"Could not download firmware file\"" },
    { ExitCode::noBootloader,       "the boot-loader's port did not appear" },
    { ExitCode::noMidiInput,        "\"No MIDI Input device is open\"" },
    { ExitCode::noMidiOutput,       "\"No MIDI Output device is open\"" },
    { ExitCode::connectFailed,      "\"Could not connect to hardware\"" },
    { ExitCode::eraseFailed,        "\"Could not erase existing firmware\"" },
    { ExitCode::writeFailed,        "\"Could not write new firmware\"" },
    { ExitCode::resetFailed,        "\"Could not reset the device\"" },
    { ExitCode::noReturn,           "the controller did not come back in normal mode" },
    { ExitCode::busy,               "busy: another upgrade runs on this computer (the window or another command line), or the lock cannot be opened" },
    { ExitCode::severalBootloaders, "several units in firmware upgrade mode, or one beside the unit to upgrade" },
    { ExitCode::noMidiSystem,       "no MIDI system: the computer's MIDI service cannot be reached (on Linux the ALSA sequencer: check /dev/snd/seq, the audio group, a remote session's access)" },
    { ExitCode::stationFailures,    "station: at least one unit failed (each unit's line and JSON document carry its own code from this table)" },
    { ExitCode::stillInBootloader,  "reset: a unit stayed in its boot-loader (use --recover), or could not be reached" },
    { ExitCode::interrupted,        "stopped (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT) before the flash started (once it has started, the upgrade is finished); station: stopped, with no unit failed (the unit in progress is finished first)" },
};
// clang-format on

} // namespace

std::vector<ExitCode> allExitCodes()
{
    std::vector<ExitCode> codes;

    for (const auto& meaning : kMeanings)
        codes.push_back (meaning.code);

    return codes;
}

// The first row with the code wins; a code without a row gives an empty string.
juce::String exitCodeMeaning (ExitCode code)
{
    for (const auto& meaning : kMeanings)
        if (meaning.code == code)
            return meaning.text;

    return {};
}

juce::String exitCodeTable()
{
    juce::String table ("Exit codes:\n");

    // The number is right-aligned in five columns: 0 gets four spaces before it and 130 gets two,
    // so the texts line up.
    for (const auto& meaning : kMeanings)
        table << juce::String (toInt (meaning.code)).paddedLeft (' ', 5) << "  " << meaning.text << "\n";

    return table;
}

} // namespace zentor
