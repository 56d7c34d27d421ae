/*
 * Turns the words of a command line into one Invocation and runs the command it names. The parser
 * stops at the first usage error; runCommandLine then deals with an error, a help request and a
 * version request, in that order, before it hands over to the command's handler. The parser, the
 * help texts and the dispatch read the same command table, so a new command is an enumerator and a
 * row. A new option needs its name in the rows that take it, a branch in the parser, and its lines
 * in the handwritten help.
 */
#include "CommandLine.h"

#include "Commands.h"

#include "../device/UpgradeLog.h"
#include "../upgrade/SafeText.h"

#include "BuildSettings.h"

namespace zentor
{
namespace
{

constexpr const char* kProgramName = "tarvexk7-upgrade";

enum class Command
{
    // Stands for no command as well as for an unknown one, and has no row in the table.
    none,
    ports,
    versions,
    upgrade,
    station,
    reset
};

// What the parser understood. When error is set, the fields hold only what was read before parsing
// stopped, so nothing but the output options and the command's name is used besides the error.
struct Invocation
{
    Command command = Command::none;
    juce::String commandName;
    OutputOptions output;
    UpgradeOptions upgrade;
    // Stays 0 without --count, which cannot be mistaken for a given number because takeCount
    // accepts nothing below 1.
    int stationCount = 0;
    bool stationParallel = false;
    juce::String reportFile;
    int waitSeconds = 0; // 0: the defaults
    bool help = false;
    bool programVersion = false;
    juce::String error; // a usage error, when not empty
};

// Carries over what upgrade and station have in common. The port and the log file are left out
// because the station's row lists neither option, so the parser has refused them by now.
StationOptions stationOptionsOf (const Invocation& invocation)
{
    StationOptions options;
    options.image = invocation.upgrade.image;
    options.confirmed = invocation.upgrade.confirmed;
    options.recover = invocation.upgrade.recover;
    options.count = invocation.stationCount;
    options.parallel = invocation.stationParallel;

    // A relative path is resolved against the working directory, an absolute one is taken as it
    // is. Without --report the option keeps its default.
    if (invocation.reportFile.isNotEmpty())
        options.reportFile = juce::File::getCurrentWorkingDirectory().getChildFile (invocation.reportFile);

    return options;
}

using CommandHandler = ExitCode (*) (const Invocation&, CliEnvironment&, Console&);

/** One command: everything the parser, the help texts and the dispatch know of it. */
struct CommandInfo
{
    Command command;
    const char* name;
    const char* usage;   // after the program's name
    const char* options; // the options it takes besides the program's own, space-separated
    const char* listing; // its lines under "Commands:" in the program's --help
    const char* help;    // what follows the usage line in `COMMAND --help`
    // A plain function pointer is enough because the rows' lambdas capture nothing; each one
    // passes on only the part of the invocation its command uses.
    CommandHandler run;
};

// clang-format off
const CommandInfo kCommands[] {
    { Command::ports, "ports", "ports [--json]",
      "",
      "  ports                  the MIDI inputs and outputs, each marked as TarvexK7, boot-loader or other\n",
      "Lists the MIDI inputs and outputs in the system's order, each marked as a TarvexK7 (normal mode),\n"
      "a boot-loader (firmware upgrade mode) or other.\n",
      [] (const Invocation&, CliEnvironment& env, Console& console) { return listPorts (env, console); } },
    { Command::versions, "versions", "versions [--json]",
      "",
      "  versions               the TarvexK7 firmware on the firmware server, in the server's order\n",
      "Lists the TarvexK7 firmware versions on the firmware server, in the server's order.\n",
      [] (const Invocation&, CliEnvironment& env, Console& console) { return listVersions (env, console); } },
    { Command::upgrade, "upgrade", "upgrade (FILE.bin | --version V | --latest) [--port NAME] [--recover] [--yes] [--wait SECONDS] [--log FILE] [--json] [-q | -v]",
      "--version --latest --port --recover --yes --wait --log",
      "  upgrade FILE.bin       upgrade with a local image file\n"
      "  upgrade --version V    upgrade with version V from the firmware server\n"
      "  upgrade --latest       upgrade with the highest version on the firmware server\n"
      "  upgrade ... --recover  finish an interrupted upgrade: the controller is already in its\n"
      "                         boot-loader (it shows only \"Zentor firmware upgrade\")\n",
      "Upgrades the connected TarvexK7: with a local image file, with version V from the firmware server,\n"
      "or with the highest version the server offers (--latest compares versions as dotted numbers).\n"
      "\n"
      "  --port NAME      the controller's MIDI port, when several are connected, or its USB socket\n"
      "                   as `ports` shows it (usb:1-1.3), for units whose ports bear one name; with\n"
      "                   --recover, the boot-loader's port or socket\n"
      "  --recover        finish an upgrade that was interrupted: the controller is already in its\n"
      "                   boot-loader (it shows only \"Zentor firmware upgrade\"); it gets TarvexK7 firmware\n"
      "  --yes, -y        do not ask (needed when standard input is not a terminal)\n"
      "  --wait SECONDS   how long the controller may take to show its boot-loader, and to come back\n"
      "                   (15 and 30 by default)\n"
      "  --log FILE       write the upgrade's log there instead of the log folder\n"
      "\n"
      "Examples:\n"
      "  tarvexk7-upgrade upgrade Tarvex_K7_KV_1.11.bin\n"
      "  tarvexk7-upgrade upgrade --latest --yes --json\n"
      "  tarvexk7-upgrade upgrade Tarvex_K7_KV_1.11.bin --recover\n",
      [] (const Invocation& invocation, CliEnvironment& env, Console& console) { return upgradeController (invocation.upgrade, env, console); } },
    { Command::station, "station", "station (FILE.bin | --version V | --latest) [--parallel] [--count N] [--report FILE.csv] [--recover] [--yes] [--wait SECONDS] [--json] [-q | -v]",
      "--version --latest --parallel --count --report --recover --yes --wait",
      "  station FILE.bin       upgrade unit after unit, with a line per unit and a CSV report\n"
      "                         (station --help tells more)\n",
      "Upgrades unit after unit, for shops and rental houses: the image is had and checked once, the\n"
      "upgrade confirmed once; then each TarvexK7 plugged in is upgraded, its line says when to unplug\n"
      "it, and the station waits for the next. One unit at a time: a unit plugged in beside another is\n"
      "left alone. A unit that fails is reported and not tried again until it has been unplugged.\n"
      "Ctrl+C ends the station once the unit in progress is done, with a summary.\n"
      "\n"
      "  --parallel         upgrade every unit plugged into a hub at once, each told apart by its USB\n"
      "                     socket: a powered hub, each unit's own supply, nothing else on the hub\n"
      "                     (asked to confirm); a failed unit is left alone until it is unplugged;\n"
      "                     Ctrl+C ends the station once every unit in progress is done\n"
      "  --count N          end after N units were attempted (upgraded or failed)\n"
      "  --report FILE.csv  append one row per attempted unit: time, unit, port, image, sha256, result,\n"
      "                     failure, seconds, socket (synced to the disk after each unit)\n"
      "  --recover          also flash units that arrive in their boot-loader (an interrupted upgrade)\n"
      "  --yes, -y          do not ask (needed when standard input is not a terminal)\n"
      "  --wait SECONDS     how long a unit may take to show its boot-loader, and to come back\n"
      "  --json             one JSON document per line: one per unit (\"event\": \"unit\"), then the\n"
      "                     summary (\"event\": \"summary\")\n"
      "\n"
      "Only units plugged in after the station started are taken. A skipped unit's line carries the code\n"
      "upgrade would have given it.\n"
      "\n"
      "Exit status: 0 when every attempted unit was upgraded, 18 when any failed, 130 when stopped\n"
      "(Ctrl+C and the like) with none failed, 1 when the report could not be written; the image source's\n"
      "code when the image could not be had.\n"
      "\n"
      "Example:\n"
      "  tarvexk7-upgrade station Tarvex_K7_KV_1.11.bin --count 20 --report shop.csv\n",
      [] (const Invocation& invocation, CliEnvironment& env, Console& console) { return runStation (stationOptionsOf (invocation), env, console); } },
    { Command::reset, "reset", "reset [--wait SECONDS] [--json]",
      "--wait",
      "  reset                  restart every controller left waiting in its boot-loader, and\n"
      "                         say whether each came back in normal mode\n",
      "Restarts every controller left waiting in its boot-loader and says where each ended up: back in\n"
      "normal mode, in its boot-loader again (its firmware is incomplete: use upgrade --recover), or out\n"
      "of reach. --wait: how long each may take to come back (30 seconds by default).\n",
      [] (const Invocation&, CliEnvironment& env, Console& console) { return resetBootloaders (env, console); } },
};
// clang-format on

const CommandInfo* findCommand (Command command)
{
    // Command::none matches no row and gives null, which callers take as "no particular command".
    for (const auto& info : kCommands)
        if (info.command == command)
            return &info;

    return nullptr;
}

const CommandInfo* findCommand (const juce::String& name)
{
    // The whole name must match, case included: neither "up" nor "Upgrade" finds upgrade.
    for (const auto& info : kCommands)
        if (name == info.name)
            return &info;

    return nullptr;
}

juce::StringArray optionsOf (const CommandInfo& info)
{
    // Split at whitespace into whole names, so that contains compares entire options: --port is
    // not found in a list that holds only --parallel.
    return juce::StringArray::fromTokens (info.options, false);
}

/** Every option that belongs to a command, rather than to the program as a whole. */
juce::StringArray allCommandOptions()
{
    juce::StringArray options;

    for (const auto& info : kCommands)
        options.addArray (optionsOf (info));

    // Several rows share options such as --wait and --yes, so the joined list repeats them. The
    // false keeps the comparison case-sensitive.
    options.removeDuplicates (false);
    return options;
}

/** The options each command takes besides the global ones (--json, --quiet, --verbose, --help). */
bool takesOption (Command command, const juce::String& option)
{
    const auto* info = findCommand (command);
    return info != nullptr && optionsOf (*info).contains (option);
}

// Reads the arguments in one pass. It refers to the caller's array, which must outlive it, and
// keeps its position and result in members, so one parser serves one call of parse.
class Parser
{
public:
    explicit Parser (const juce::StringArray& argsToParse)
        : args (argsToParse)
    {
    }

    Invocation parse()
    {
        // Plain words after the command. They are only collected here; check decides whether the
        // command may have them.
        juce::StringArray positional;
        juce::StringArray commandOptions;
        auto optionsEnded = false;

        // A script that asks for JSON gets one document whatever else is wrong with its words.
        for (const auto& arg : args)
        {
            // What follows "--" is a file name, even when it reads --json.
            if (arg == "--")
                break;

            // Only the exact word counts here. A --json=x is left to the main loop, which reports
            // it as an error.
            if (arg == "--json")
                result.output.json = true;
        }

        // The position is a member because takeValue moves it past a value it uses up. The loop
        // ends at the first error, so the earliest wrong word is the one reported and no later one
        // replaces it.
        for (i = 0; i < args.size() && result.error.isEmpty(); ++i)
        {
            const auto& arg = args[i];

            if (! optionsEnded && arg == "--")
            {
                optionsEnded = true;
                continue;
            }

            // A lone "-" counts as a plain word. After "--" every word comes this way, so `upgrade
            // -- -new.bin` yields the file name -new.bin.
            if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
            {
                if (result.command == Command::none && result.commandName.isEmpty())
                    takeCommand (arg);
                else
                    positional.add (arg);

                continue;
            }

            // For --port=usb:1-1.3 this is --port; without an equals sign it is the whole word.
            const auto name = arg.upToFirstOccurrenceOf ("=", false, false);

            // These belong to the program and are taken before or after the command. --version is
            // the exception: before a command it asks for the program's version, after one it
            // falls through to commandOption and names a firmware version. Short flags cannot be
            // joined, so -qv matches nothing here and is refused by commandOption.
            if (name == "--help" || name == "-h")
                flag (arg, result.help);
            else if (name == "--json")
                flag (arg, result.output.json);
            else if (name == "--quiet" || name == "-q")
                flag (arg, result.output.quiet);
            else if (name == "--verbose" || name == "-v")
                flag (arg, result.output.verbose);
            else if (name == "--version" && result.commandName.isEmpty())
                flag (arg, result.programVersion);
            else
                commandOption (name == "-y" ? juce::String ("--yes") : name, arg, commandOptions);
        }

        // Combinations can be judged only once every word is read, and an error found on the way
        // must not be overwritten.
        if (result.error.isEmpty())
            check (positional, commandOptions);

        return result;
    }

private:
    void takeCommand (const juce::String& name)
    {
        // Catches `--version 1.11` typed without a command: the number would otherwise be looked
        // up as a command and reported as an unknown one, which hides the real mistake.
        if (result.programVersion)
        {
            result.error = "--version on its own prints the program's version (after upgrade, --version V names a firmware version)";
            return;
        }

        // Stored before the lookup, so that refuseUsage can still put an unknown command's name in
        // its JSON document.
        result.commandName = name;

        if (const auto* info = findCommand (name))
            result.command = info->command;
        else
            result.error = "unknown command " + quoted (name);
    }

    /** An option without a value: "--name=..." is a usage error. */
    void flag (const juce::String& arg, bool& value)
    {
        // The equals sign alone is enough to refuse: --yes=no must not count as a yes, and --yes=
        // is an error too.
        if (arg.containsChar ('='))
            result.error = arg.upToFirstOccurrenceOf ("=", false, false) + " takes no value";
        else
            value = true;
    }

    /** The value of "--name value" or "--name=value"; a missing, empty or option-like value is a usage error. */
    juce::String takeValue (const juce::String& name, const juce::String& arg)
    {
        juce::String value;

        if (arg.containsChar ('='))
        {
            // Everything after the first equals sign belongs to the value, so --log=a=b.txt gives
            // a=b.txt. This form also takes a value that begins with a dash, as in --log=-x.txt,
            // which the two-word form refuses.
            value = arg.fromFirstOccurrenceOf ("=", false, false);
        }
        else if (i + 1 < args.size() && ! (args[i + 1].startsWith ("-") && args[i + 1] != "-"))
        {
            // Steps over the value, or the main loop would read it again as a plain word and count
            // it as a file name.
            value = args[++i];
        }
        else
        {
            // Names the word found in the value's place: `--port --yes` complains about --yes,
            // while a --port at the end of the line has nothing to name.
            result.error = name + " needs a value" + (i + 1 < args.size() ? ", not " + quoted (args[i + 1]) : juce::String());
            return {};
        }

        // Trimmed for this test only; an accepted value keeps its spaces, since port and file
        // names may contain them.
        if (value.trim().isEmpty())
            result.error = name + " needs a value, not an empty one";

        return value;
    }

    // Checks an option from the general to the particular, so that the message fits the mistake:
    // no command yet, unknown to every command, known but not taken by this one, given twice. With
    // ports, --prt is an unknown option, while --port gives "ports takes no --port". Only then is
    // its value read.
    void commandOption (const juce::String& name, const juce::String& arg, juce::StringArray& commandOptions)
    {
        if (result.commandName.isEmpty())
        {
            result.error = name + " comes after the command it belongs to";
            return;
        }

        if (! allCommandOptions().contains (name))
        {
            result.error = "unknown option " + quoted (name);
            return;
        }

        if (! takesOption (result.command, name))
        {
            result.error = result.commandName + " takes no " + name;
            return;
        }

        // Only a command's own options are refused when repeated; a second -v just sets its flag
        // again. The caller has already turned -y into --yes, so `-y --yes` counts as twice.
        if (commandOptions.contains (name))
        {
            result.error = name + " is given twice";
            return;
        }

        // Besides finding repeats, this list is how check learns that --version was given.
        commandOptions.add (name);
        auto& upgrade = result.upgrade;

        // Each name in the table's option lists needs its branch here. A name without one would
        // pass the checks above and then be dropped without a word.
        if (name == "--yes")
            flag (arg, upgrade.confirmed);
        else if (name == "--latest")
            flag (arg, upgrade.image.latest);
        else if (name == "--recover")
            flag (arg, upgrade.recover);
        else if (name == "--parallel")
            flag (arg, result.stationParallel);
        else if (name == "--version")
            upgrade.image.version = takeValue (name, arg);
        else if (name == "--port")
            upgrade.port = takeValue (name, arg);
        else if (name == "--log")
            upgrade.logFile = takeValue (name, arg);
        else if (name == "--wait")
            takeWait (takeValue (name, arg));
        else if (name == "--report")
            result.reportFile = takeValue (name, arg);
        else if (name == "--count")
            takeCount (takeValue (name, arg));
    }

    void takeCount (const juce::String& text)
    {
        // takeValue may have failed already, and its message about the missing value must not be
        // replaced by one about a bad number.
        if (result.error.isNotEmpty())
            return;

        // The digit test refuses signs, spaces and points, the length keeps the number within an
        // int, and the last test refuses 0. So 000012 gives 12, while 0000012 has seven characters
        // and is refused.
        if (! text.containsOnly ("0123456789") || text.length() > 6 || text.getIntValue() < 1)
            result.error = "--count needs a number of units from 1 to 999999, not " + quoted (text);
        else
            result.stationCount = text.getIntValue();
    }

    void takeWait (const juce::String& text)
    {
        if (result.error.isNotEmpty())
            return;

        // Works like the test in takeCount, with four digits: 0030 gives 30 seconds, while 10000
        // is refused for its length.
        if (! text.containsOnly ("0123456789") || text.length() > 4 || text.getIntValue() < 1)
            result.error = "--wait needs a number of seconds from 1 to 9999, not " + quoted (text);
        else
            result.waitSeconds = text.getIntValue();
    }

    // Judges the words as a whole after the last one is read. The order counts: version and help
    // requests return before the tests for a command and an image, which they do not need.
    void check (const juce::StringArray& positional, const juce::StringArray& commandOptions)
    {
        if (result.output.quiet && result.output.verbose)
        {
            result.error = "--quiet and --verbose ask for opposite things";
            return;
        }

        if (result.programVersion)
        {
            // --json is not among these because printVersion has a JSON form.
            if (result.commandName.isNotEmpty() || result.help || result.output.quiet || result.output.verbose)
                result.error = "--version on its own prints the program's version (after upgrade, --version V names a firmware version)";

            return;
        }

        // Lets `upgrade --help` through although it names no image, and a bare --help although it
        // names no command.
        if (result.help)
            return;

        if (result.commandName.isEmpty())
        {
            result.error = "no command given";
            return;
        }

        // The remaining commands work without an image, so a plain word after them is an error;
        // the first such word is the one named.
        if (result.command != Command::upgrade && result.command != Command::station)
        {
            if (! positional.isEmpty())
                result.error = result.commandName + " takes no " + quoted (positional[0]);

            return;
        }

        auto& image = result.upgrade.image;
        // Counts every way of naming an image. `upgrade a.bin --latest` makes 1 + 1 = 2 and two
        // file names make 2 as well; no source at all makes 0. The file is not looked for here,
        // only its path is formed.
        const auto sources = positional.size() + (image.latest ? 1 : 0) + (commandOptions.contains ("--version") ? 1 : 0);

        if (sources != 1)
            result.error = result.commandName + " needs exactly one of FILE.bin, --version V, --latest";
        else if (! positional.isEmpty())
            image.file = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    }

    const juce::StringArray& args;
    int i = 0;
    Invocation result;
};

// For one command this is a single line without a newline at its end; for null it is a line per
// command, then the program's own options.
juce::String usageLines (const CommandInfo* info)
{
    if (info != nullptr)
        return juce::String ("Usage: ") + kProgramName + " " + info->usage;

    juce::String lines;

    // The blank prefix is seven characters wide, like "Usage: ", so the program's name lines up on
    // every line.
    for (const auto& each : kCommands)
        lines << (lines.isEmpty() ? "Usage: " : "       ") << kProgramName << " " << each.usage << "\n";

    return lines << "       " << kProgramName << " --version | --help | COMMAND --help";
}

juce::String commandHelp (const CommandInfo& info)
{
    return usageLines (&info) + "\n\n" + info.help;
}

// Prints the help of the command that was named, or the program's when there was none. An unknown
// command does not get this far, since its error is dealt with first.
int printHelp (const Invocation& invocation, CliEnvironment& env, Console& console)
{
    const auto* info = findCommand (invocation.command);
    const auto text = info != nullptr ? commandHelp (*info) : commandLineHelp();

    if (invocation.output.json)
    {
        ResultDocument document ("help");
        // An empty topic marks the program's own help.
        document.set ("topic", info != nullptr ? juce::String (info->name) : juce::String());
        document.set ("help", text);
        console.printJson (document.finish (ExitCode::success));
    }
    else
    {
        // Written to the output stream directly and without a look at the quiet option, so `--help
        // --quiet` still prints the text.
        env.out << text;
        env.out.flush();
    }

    return toInt (ExitCode::success);
}

int printVersion (const Invocation& invocation, CliEnvironment& env, Console& console)
{
    if (invocation.output.json)
    {
        ResultDocument document ("version");
        document.set ("version", kApplicationVersion);
        document.set ("build", kApplicationBuild);
        console.printJson (document.finish (ExitCode::success));
    }
    else
    {
        env.out << kProgramName << " " << kApplicationVersion << " (build " << kApplicationBuild << ")\n";
        env.out.flush();
    }

    return toInt (ExitCode::success);
}

// Reports a usage error both as text and as a JSON document. Both calls are made whatever the
// output options say; the console was given those options when it was made.
int refuseUsage (const Invocation& invocation, Console& console)
{
    const auto* info = findCommand (invocation.command);
    const auto usage = usageLines (info);
    // With a known command the hint leads to its own help, as in "Try: tarvexk7-upgrade upgrade
    // --help". Without one, or with an unknown one, the command is left out and the usage lists
    // them all.
    const auto tryHelp = juce::String ("Try: ") + kProgramName + (info != nullptr ? juce::String (" ") + info->name : juce::String()) + " --help";

    console.fail (juce::String (kProgramName) + ": " + invocation.error + "\n" + usage + "\n" + tryHelp);

    // Takes the name as it was typed, not the table's, because an unknown command has no row. It
    // is empty when the error came before any command.
    ResultDocument document (invocation.commandName);
    document.set ("usage", usage);
    console.printJson (document.finish (ExitCode::usage, invocation.error));
    return toInt (ExitCode::usage);
}

juce::String commandListing()
{
    juce::String listing;

    // Joined without a separator: each row's listing must end its lines with a newline itself.
    for (const auto& info : kCommands)
        listing << info.listing;

    return listing;
}

} // namespace

juce::StringArray commandNames()
{
    // In the table's order, which is also the order of the help.
    juce::StringArray names;

    for (const auto& info : kCommands)
        names.add (info.name);

    return names;
}

juce::StringArray commandOptions (const juce::String& command)
{
    // An unknown command gives an empty list, not an error. The program-wide options and the short
    // form -y are not included, as the table does not list them.
    const auto* info = findCommand (command);
    return info != nullptr ? optionsOf (*info) : juce::StringArray();
}

// The usage lines, the command listing and the exit codes are put together from their sources, but
// the options are written out here by hand: a changed option in the command table has to be
// changed in this text too.
juce::String commandLineHelp()
{
    // clang-format off
    return usageLines (nullptr) + "\n"
           "\n"
           "Upgrades the firmware of a Zentor TarvexK7 (Kestrin Vale) over MIDI.\n"
           "\n"
           "Commands:\n"
           + commandListing() +
           "\n"
           "Options (COMMAND --help tells a command's own):\n"
           "  --port NAME            the controller's MIDI port (needed when several are connected), or\n"
           "                         its USB socket (usb:1-1.3); with --recover, the boot-loader's\n"
           "                         port or socket\n"
           "  --yes, -y              do not ask for confirmation (needed without a terminal)\n"
           "  --wait SECONDS         how long the controller may take to enter its boot-loader and to come back\n"
           "  --log FILE             where the upgrade's log goes (else the log folder, see below)\n"
           "  --json                 print the result as one JSON document on standard output\n"
           "  --quiet, -q            only errors (and the safety warning, which is always shown)\n"
           "  --verbose, -v          each stage's time, and the frames and replies counted\n"
           "  --help, -h             this text\n"
           "  --version              the program's version\n"
           "  --                     the end of the options: what follows is a file name\n"
           "\n"
           "Once the controller has been sent into its boot-loader, nothing stops the upgrade half-way:\n"
           "Ctrl+C, a closed terminal, SIGTERM or a broken pipe are held until the controller is back\n"
           "in normal mode (or restarted, when the flash had not started yet). One upgrade at a time\n"
           "runs on a computer: the window and every command line share one lock.\n"
           "\n"
           "Each upgrade writes a log to " + describeUpgradeLogFolder() + " (the newest 20 are kept).\n"
           "\n"
           + exitCodeTable();
    // clang-format on
}

int runCommandLine (const juce::StringArray& args, CliEnvironment& env)
{
    const auto invocation = Parser (args).parse();
    // Made before the error is looked at, so that a usage error is also reported in the form asked
    // for; the parser's early search for --json serves this.
    Console console (env, invocation.output);

    // Comes before help, so `upgrade --bogus --help` is refused instead of answered with the help
    // text.
    if (invocation.error.isNotEmpty())
        return refuseUsage (invocation, console);

    if (invocation.help)
        return printHelp (invocation, env, console);

    if (invocation.programVersion)
        return printVersion (invocation, env, console);

    // One --wait replaces both deadlines, in the caller's environment itself: --wait 60 sets each
    // to 60000 ms. Without it each keeps its own default. The largest accepted value gives 9999 *
    // 1000 = 9999000, which fits an int.
    if (invocation.waitSeconds > 0)
    {
        env.deadlines.bootloaderMs = invocation.waitSeconds * 1000;
        env.deadlines.returnMs = invocation.waitSeconds * 1000;
    }

    if (const auto* info = findCommand (invocation.command))
        return toInt (info->run (invocation, env, console));

    // The parser lets no invocation through without a command unless it asks for help or the
    // version, so this only gives the function a result on every path.
    return toInt (ExitCode::usage);
}

} // namespace zentor
