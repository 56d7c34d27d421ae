#pragma once

#include "CliEnvironment.h"
#include "Console.h"
#include "ExitCodes.h"
#include "ImageSource.h"

namespace zentor
{

struct UpgradeOptions
{
    ImageRequest image;
    juce::String port;      // empty: the only TarvexK7 connected
    bool confirmed = false; // --yes
    bool recover = false;   // --recover: the unit is already in its boot-loader
    juce::String logFile;   // --log FILE: where the log goes instead of the log folder
};

struct StationOptions
{
    ImageRequest image;
    int count = 0;          // --count N: end after N units were attempted (0: until stopped)
    juce::File reportFile;  // --report FILE.csv (none when empty)
    bool confirmed = false; // --yes
    bool recover = false;   // --recover: units that arrive in their boot-loader are flashed too
    bool parallel = false;  // --parallel: every unit plugged into a hub at once, told apart by its socket
};

ExitCode listPorts (CliEnvironment& env, Console& console);
ExitCode listVersions (CliEnvironment& env, Console& console);
ExitCode resetBootloaders (CliEnvironment& env, Console& console);
ExitCode upgradeController (const UpgradeOptions& options, CliEnvironment& env, Console& console);
ExitCode runStation (const StationOptions& options, CliEnvironment& env, Console& console);

} // namespace zentor
