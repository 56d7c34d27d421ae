#pragma once

#include "CliEnvironment.h"
#include "ExitCodes.h"

namespace zentor
{

/** How much a command says, and in which form (the global options --json, --quiet, --verbose). */
struct OutputOptions
{
    bool json = false;
    bool quiet = false;
    bool verbose = false;
};

/** Where a command's words go.
    - The result: under --json, one JSON document on standard output and nothing else there, so
      that a script can parse it whole.
    - What a person reads (say): standard output, or the error stream under --json; none with --quiet.
    - The command's result in words (result): as say, and kept under --quiet.
    - What a person must read and answer (the safety warning, the question): always the error
      stream, never a redirected output, and never hidden by --quiet.
    - Failures: always the error stream. Details (--verbose): the error stream. */
class Console final
{
public:
    Console (CliEnvironment& environment, OutputOptions options);

    const OutputOptions& getOptions() const noexcept { return options; }
    bool isJson() const noexcept { return options.json; }

    /** Whether progress may redraw one line in place: a terminal that carries nothing else. */
    bool canDrawProgressBar() const noexcept;

    void say (const juce::String& line);

    /** A line of what the command was asked for (the ports, the versions, a station's units): as
        say(), but shown under --quiet too, which hides only the talk around it. */
    void result (const juce::String& line);
    void warn (const juce::String& text);
    void fail (const juce::String& line);
    void detail (const juce::String& line);

    /** Where progress goes: what say() writes to, or nowhere with --quiet. */
    juce::OutputStream& progressStream() noexcept;

    /** Where the question is asked: the error stream. */
    juce::OutputStream& promptStream() noexcept { return env.err; }

    /** The result document, under --json only. */
    void printJson (const juce::var& document);

private:
    CliEnvironment& env;
    const OutputOptions options;
    juce::MemoryOutputStream discarded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Console)
};

/** A JSON object under construction. */
juce::var makeObject();

/** The version of the JSON documents' form; it grows when a field changes meaning or goes. */
inline constexpr int kJsonFormatVersion = 1;

/** The result document of one command: formatVersion and command first; ok, exitCode and (on
    failure) message at the end. */
class ResultDocument final
{
public:
    explicit ResultDocument (const juce::String& command);

    void set (const juce::Identifier& name, const juce::var& value);

    /** The finished document: the outcome's fields added. */
    juce::var finish (ExitCode code, const juce::String& message = {});

private:
    juce::var document;
};

/** A port as every document shows one: its name, what it is ("tarvexk7", "bootloader", "other") and
    its USB socket (null when none can be told). */
juce::var portObject (const juce::String& name, const juce::String& socket = {});

/** A USB socket as the command line shows and takes it ("usb:1-1.3"); empty for none. */
juce::String socketText (const juce::String& socket);

} // namespace zentor
