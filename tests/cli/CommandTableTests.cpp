#include "SourceFolder.h"
#include "cli/CommandLine.h"
#include "cli/ExitCodes.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

namespace juce
{

inline void PrintTo (const StringArray& strings, std::ostream* stream)
{
    *stream << "{ " << strings.joinIntoString (", ") << " }";
}

} // namespace juce

using namespace zentor;
using namespace zentor::testing;

namespace
{

/** The options the program takes whatever the command (and their short forms). */
bool isProgramOption (const juce::String& option)
{
    return juce::StringArray ({ "--json", "--quiet", "--verbose", "--help", "-q", "-v", "-h", "-y" }).contains (option);
}

juce::StringArray sorted (juce::StringArray names)
{
    names.sort (false);
    return names;
}

/** Each command's options, long forms, as the table says them. */
std::map<juce::String, juce::StringArray> tableOptions()
{
    std::map<juce::String, juce::StringArray> options;

    for (const auto& name : commandNames())
        options[name] = sorted (commandOptions (name));

    return options;
}

/** The bash completion's commands and, for each, the command options it offers. */
std::pair<juce::StringArray, std::map<juce::String, juce::StringArray>> readCompletion (const juce::String& text)
{
    const auto source = text.toStdString();
    std::smatch match;
    juce::StringArray commands;

    if (std::regex_search (source, match, std::regex (R"(offered=\(([a-z ]+)\)\n)")))
        commands = juce::StringArray::fromTokens (juce::String (match[1].str()), false);

    // Each `case` label of the command, with the words it offers up to its `;;`.
    std::map<juce::String, juce::StringArray> options;
    const std::regex label (R"(\n\s*([a-z][a-z |]*)\) offered=\(([^)]*)\) ;;)");

    for (auto it = std::sregex_iterator (source.begin(), source.end(), label); it != std::sregex_iterator(); ++it)
    {
        juce::StringArray offered;
        auto words = juce::StringArray::fromTokens (juce::String ((*it)[2].str()), false);
        words.removeEmptyStrings();

        for (const auto& word : words)
            if (! isProgramOption (word))
                offered.add (word);

        for (const auto& command : juce::StringArray::fromTokens (juce::String ((*it)[1].str()), "|", ""))
            if (command.trim().isNotEmpty())
                options[command.trim()] = sorted (offered);
    }

    return { commands, options };
}

/** The man page's section of this name, up to the next. */
juce::String manSection (const juce::String& page, const juce::String& name)
{
    return page.fromFirstOccurrenceOf ("\n.SH " + name + "\n", false, false).upToFirstOccurrenceOf ("\n.SH ", false, false);
}

/** The synopsis' commands, in order, and the command options each lists. */
std::pair<juce::StringArray, std::map<juce::String, juce::StringArray>> readSynopsis (const juce::String& page)
{
    juce::StringArray commands;
    std::map<juce::String, juce::StringArray> options;
    const std::regex option (R"(\\-\\-([a-z]+))");
    juce::String current; // the command of the .SY block being read; none for the program's own

    for (const auto& block : juce::StringArray::fromTokens (manSection (page, "SYNOPSIS"), "\n", ""))
    {
        if (block.startsWith (".SY") || block.startsWith (".YS"))
        {
            current.clear();
            continue;
        }

        if (block.startsWith (".B ") && ! block.contains ("\\-"))
        {
            current = block.substring (3).trim();
            commands.add (current);
            options[current] = {};
            continue;
        }

        if (current.isEmpty())
            continue;

        const auto line = block.toStdString();

        for (auto it = std::sregex_iterator (line.begin(), line.end(), option); it != std::sregex_iterator(); ++it)
        {
            const auto name = "--" + juce::String ((*it)[1].str());
            auto& listed = options[current];

            if (! isProgramOption (name))
                listed.addIfNotAlreadyThere (name);
        }
    }

    for (auto& [command, listed] : options)
        listed = sorted (listed);

    return { commands, options };
}

} // namespace

// One row of the command table holds a command; the completion and the man page, written by hand,
// must follow it, or a command or an option goes missing from them unseen.
TEST (CommandTable, TheCompletionAndTheManPageFollowTheTable)
{
    const auto options = tableOptions();
    ASSERT_EQ (commandNames(), juce::StringArray ({ "ports", "versions", "upgrade", "station", "reset" }));
    EXPECT_EQ (commandOptions ("upgrade"), juce::StringArray ({ "--version", "--latest", "--port", "--recover", "--yes", "--wait", "--log" }));
    EXPECT_TRUE (commandOptions ("nonsense").isEmpty());

    {
        SCOPED_TRACE ("bash completion");
        const auto [commands, offered] = readCompletion (sourceFile ("packaging/bash-completion/tarvexk7-upgrade").loadFileAsString());
        EXPECT_EQ (commands, commandNames());

        for (const auto& [command, expected] : options)
            EXPECT_EQ (offered.count (command) ? offered.at (command) : juce::StringArray ({ "(none)" }), expected) << command;
    }

    const auto page = sourceFile ("packaging/debian/tarvexk7-upgrade.1").loadFileAsString();

    {
        SCOPED_TRACE ("man page synopsis");
        const auto [commands, listed] = readSynopsis (page);
        EXPECT_EQ (commands, commandNames());
        EXPECT_EQ (listed, options);
    }

    {
        SCOPED_TRACE ("man page commands and exit status");
        const auto section = manSection (page, "COMMANDS");

        for (const auto& command : commandNames())
            EXPECT_TRUE (section.contains ("\n.B " + command + "\n") || section.contains ("\n\\fB" + command + "\\fR")
                         || section.contains ("\n.B " + command + " ") || section.contains ("\n\\fB" + command + " "))
                << command;

        juce::StringArray codes, documented;

        for (const auto code : allExitCodes())
            codes.add (juce::String (toInt (code)));

        for (const auto& line : juce::StringArray::fromLines (manSection (page, "EXIT STATUS")))
            if (line.upToFirstOccurrenceOf ("@", false, false).containsOnly ("0123456789") && line.contains ("@T{"))
                documented.add (line.upToFirstOccurrenceOf ("@", false, false));

        EXPECT_EQ (documented, codes);
    }
}
