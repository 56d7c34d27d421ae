#include "Console.h"

namespace zentor
{

Console::Console (CliEnvironment& environment, bool jsonOutput)
    : env (environment),
      json (jsonOutput)
{
}

bool Console::canDrawProgressBar() const noexcept
{
    return env.outputIsTerminal && ! json;
}

juce::OutputStream& Console::humanStream() noexcept
{
    return json ? env.err : env.out;
}

void Console::say (const juce::String& line)
{
    auto& stream = humanStream();
    stream << line << "\n";
    stream.flush();
}

void Console::fail (const juce::String& line)
{
    env.err << line << "\n";
    env.err.flush();
}

void Console::printJson (const juce::var& document)
{
    if (! json)
        return;

    env.out << juce::JSON::toString (document) << "\n";
    env.out.flush();
}

juce::var makeObject()
{
    return juce::var (new juce::DynamicObject());
}

} // namespace zentor
