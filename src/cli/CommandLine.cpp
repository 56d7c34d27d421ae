#include "CommandLine.h"

#include "Commands.h"

#include "BuildSettings.h"

namespace zentor
{
namespace
{

constexpr const char* kProgramName = "tarvexk7-upgrade";

struct ParsedCommand
{
    juce::String command;
    UpgradeOptions upgrade;
    bool json = false;
    bool help = false;
    bool version = false;
    juce::String error; // a usage error, when not empty
};

/** Takes the value of an option given as "--name value" or "--name=value". */
bool takeValue (const juce::StringArray& args, int& i, const juce::String& name, juce::String& value, juce::String& error)
{
    const auto& arg = args[i];

    if (arg.startsWith (name + "="))
    {
        value = arg.fromFirstOccurrenceOf ("=", false, false);
        return true;
    }

    if (arg != name)
        return false;

    if (i + 1 >= args.size())
        error = name + " needs a value";
    else
        value = args[++i];

    return true;
}

ParsedCommand parse (const juce::StringArray& args)
{
    ParsedCommand parsed;
    juce::StringArray files;
    auto& image = parsed.upgrade.image;

    for (int i = 0; i < args.size() && parsed.error.isEmpty(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--help" || arg == "-h")
            parsed.help = true;
        else if (arg == "--version" && (parsed.command != "upgrade" || i + 1 >= args.size() || args[i + 1].startsWith ("-")))
            parsed.version = true; // after `upgrade`, --version names the firmware version instead
        else if (arg == "--json")
            parsed.json = true;
        else if (arg == "--yes" || arg == "-y")
            parsed.upgrade.confirmed = true;
        else if (arg == "--latest")
            image.latest = true;
        else if (arg == "--recover")
            parsed.upgrade.recover = true;
        else if (takeValue (args, i, "--port", parsed.upgrade.port, parsed.error)
                 || takeValue (args, i, "--version", image.version, parsed.error))
            continue;
        else if (arg.startsWith ("-"))
            parsed.error = "unknown option " + arg;
        else if (parsed.command.isEmpty())
            parsed.command = arg;
        else
            files.add (arg);
    }

    if (parsed.error.isNotEmpty() || parsed.help || parsed.version)
        return parsed;

    const auto sources = files.size() + (image.latest ? 1 : 0) + (image.version.isNotEmpty() ? 1 : 0);

    if (parsed.command == "upgrade")
    {
        if (sources != 1)
            parsed.error = "upgrade needs exactly one of FILE.bin, --version V, --latest";
        else if (! files.isEmpty())
            image.file = juce::File::getCurrentWorkingDirectory().getChildFile (files[0]);
    }
    else if (parsed.command.isEmpty())
    {
        parsed.error = "no command given";
    }
    else if (! juce::StringArray ({ "ports", "versions", "reset" }).contains (parsed.command))
    {
        parsed.error = "unknown command " + parsed.command;
    }
    else if (sources > 0 || parsed.upgrade.port.isNotEmpty() || parsed.upgrade.confirmed || parsed.upgrade.recover)
    {
        parsed.error = parsed.command + " takes no file, version, --port, --yes or --recover";
    }

    return parsed;
}

} // namespace

juce::String commandLineHelp()
{
    // clang-format off
    return juce::String ("Usage: ") + kProgramName + " [--json] COMMAND [OPTIONS]\n"
           "\n"
           "Upgrades the firmware of a Zentor TarvexK7 (Kestrin Vale) over MIDI.\n"
           "\n"
           "Commands:\n"
           "  ports                  the MIDI inputs and outputs in system order, each marked as\n"
           "                         TarvexK7 (normal mode), boot-loader or other\n"
           "  versions               the TarvexK7 firmware on the firmware server, newest last\n"
           "  upgrade FILE.bin       upgrade with a local image file\n"
           "  upgrade --version V    upgrade with version V from the firmware server\n"
           "  upgrade --latest       upgrade with the newest version on the firmware server\n"
           "  upgrade ... --recover  finish an interrupted upgrade: the controller is already in its\n"
           "                         boot-loader (it shows only \"Zentor firmware upgrade\")\n"
           "  reset                  restart every controller left waiting in its boot-loader, and\n"
           "                         say whether each came back in normal mode\n"
           "\n"
           "Options:\n"
           "  --port NAME            the controller's MIDI port (needed when several are connected);\n"
           "                         with --recover, the boot-loader's port\n"
           "  --yes, -y              do not ask for confirmation (needed without a terminal)\n"
           "  --json                 print the result as one JSON document on standard output\n"
           "  --help, -h             this text\n"
           "  --version              the program's version\n"
           "\n"
           "Once the controller has been sent into its boot-loader, nothing stops the upgrade half-way:\n"
           "Ctrl+C, a closed terminal, SIGTERM or a broken pipe are held until the controller is back\n"
           "in normal mode (or restarted, when the flash had not started yet). One upgrade at a time\n"
           "runs on a computer: the window and every command line share one lock.\n"
           "\n"
           + exitCodeTable();
}
// clang-format on

int runCommandLine (const juce::StringArray& args, CliEnvironment& env)
{
    const auto parsed = parse (args);
    Console console (env, parsed.json);

    if (parsed.help)
    {
        env.out << commandLineHelp();
        env.out.flush();
        return toInt (ExitCode::success);
    }

    if (parsed.version)
    {
        env.out << kProgramName << " " << kApplicationVersion << " (build " << kApplicationBuild << ")\n";
        env.out.flush();
        return toInt (ExitCode::success);
    }

    if (parsed.error.isNotEmpty())
    {
        console.fail (juce::String (kProgramName) + ": " + parsed.error + "\nTry: " + kProgramName + " --help");
        return toInt (ExitCode::usage);
    }

    if (parsed.command == "ports")
        return toInt (listPorts (env, console));

    if (parsed.command == "versions")
        return toInt (listVersions (env, console));

    if (parsed.command == "reset")
        return toInt (resetBootloaders (env, console));

    return toInt (upgradeController (parsed.upgrade, env, console));
}

} // namespace zentor
