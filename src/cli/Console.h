#pragma once

#include "CliEnvironment.h"

namespace zentor
{

/** Where a command's words go. Under --json the output stream carries the JSON document alone, so
    that a script can parse it whole; what a person reads then goes to the error stream. */
class Console final
{
public:
    Console (CliEnvironment& environment, bool jsonOutput);

    bool isJson() const noexcept { return json; }

    /** Whether progress may redraw one line in place: a terminal that carries nothing else. */
    bool canDrawProgressBar() const noexcept;

    /** A line for the person at the terminal (or reading the log). */
    void say (const juce::String& line);

    /** A failure's text, always on the error stream. */
    void fail (const juce::String& line);

    /** The result document, under --json only. */
    void printJson (const juce::var& document);

    juce::OutputStream& humanStream() noexcept;

private:
    CliEnvironment& env;
    const bool json;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Console)
};

/** A JSON object under construction. */
juce::var makeObject();

} // namespace zentor
