/*
 * Sorts a command's text between env.out and env.err by the output options, and builds the JSON
 * objects that commands report. The line writers flush each time, so nothing they write waits in a
 * buffer during a long step. A ResultDocument collects its fields through set(), finish() adds the
 * outcome, and the resulting var can then go to printJson().
 */
#include "Console.h"

#include "ControllerSearch.h"
#include "JsonWriter.h"

namespace zentor
{

Console::Console (CliEnvironment& environment, OutputOptions optionsToUse)
    : env (environment),
      options (optionsToUse)
{
}

bool Console::canDrawProgressBar() const noexcept
{
    return env.outputIsTerminal && ! options.json && ! options.quiet;
}

juce::OutputStream& Console::progressStream() noexcept
{
    // The caller still gets a stream it can write to, so it needs no check of its own; the text
    // collects in memory and is shown nowhere.
    if (options.quiet)
        return discarded;

    return options.json ? env.err : env.out;
}

void Console::say (const juce::String& line)
{
    if (options.quiet)
        return;

    auto& stream = progressStream();
    stream << line << "\n";
    stream.flush();
}

void Console::result (const juce::String& line)
{
    auto& stream = options.json ? env.err : env.out;
    stream << line << "\n";
    stream.flush();
}

void Console::warn (const juce::String& text)
{
    env.err << text << "\n";
    env.err.flush();
}

void Console::fail (const juce::String& line)
{
    env.err << line << "\n";
    env.err.flush();
}

void Console::detail (const juce::String& line)
{
    if (! options.verbose)
        return;

    env.err << line << "\n";
    env.err.flush();
}

void Console::printJson (const juce::var& document)
{
    if (! options.json)
        return;

    env.out << toJson (document) << "\n";
    env.out.flush();
}

juce::var makeObject()
{
    // The var shares ownership of the object, so copies refer to the same one: a property set
    // through one copy shows in all.
    return juce::var (new juce::DynamicObject());
}

ResultDocument::ResultDocument (const juce::String& command)
    : document (makeObject())
{
    // Set on construction because a DynamicObject keeps its properties in the order they were
    // added.
    set ("formatVersion", kJsonFormatVersion);
    set ("command", command);
}

void ResultDocument::set (const juce::Identifier& name, const juce::var& value)
{
    document.getDynamicObject()->setProperty (name, value);
}

juce::var ResultDocument::finish (ExitCode code, const juce::String& message)
{
    set ("ok", code == ExitCode::success);
    set ("exitCode", toInt (code));

    if (message.isNotEmpty())
        set ("message", message);

    // The returned var still shares its object with this one, so a later set() would change it
    // too.
    return document;
}

juce::String socketText (const juce::String& socket)
{
    return socket.isEmpty() ? juce::String() : "usb:" + socket;
}

juce::var portObject (const juce::String& name, const juce::String& socket)
{
    auto port = makeObject();
    port.getDynamicObject()->setProperty ("name", name);
    port.getDynamicObject()->setProperty ("kind", jsonPortKind (classifyPort (name)));
    port.getDynamicObject()->setProperty ("socket", socket.isEmpty() ? juce::var() : juce::var (socketText (socket)));
    return port;
}

} // namespace zentor
