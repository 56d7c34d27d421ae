#include "XDisplay.h"

namespace zentor::testing
{

juce::String xdisplay::run (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return output;
}

juce::StringArray xdisplay::findWindows (const juce::String& titleRegex)
{
    auto ids = juce::StringArray::fromLines (run ({ "xdotool", "search", "--onlyvisible", "--name", titleRegex }).trim());
    ids.removeEmptyStrings();
    return ids;
}

bool xdisplay::waitForWindow (const juce::String& titleRegex, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (! findWindows (titleRegex).isEmpty())
            return true;

        juce::Thread::sleep (50);
    }

    return false;
}

bool xdisplay::waitForNoWindow (const juce::String& titleRegex, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (findWindows (titleRegex).isEmpty())
            return true;

        juce::Thread::sleep (50);
    }

    return false;
}

juce::String xdisplay::windowTitle (const juce::String& windowId)
{
    return run ({ "xdotool", "getwindowname", windowId }).trimEnd();
}

juce::Rectangle<int> xdisplay::windowGeometry (const juce::String& windowId)
{
    // "Position: 383,280 (screen: 0)\n  Geometry: 514x464"
    const auto text = run ({ "xdotool", "getwindowgeometry", windowId });
    const auto position = text.fromFirstOccurrenceOf ("Position:", false, false).trim().upToFirstOccurrenceOf (" ", false, false);
    const auto size = text.fromFirstOccurrenceOf ("Geometry:", false, false).trim().upToFirstOccurrenceOf ("\n", false, false);

    return { position.upToFirstOccurrenceOf (",", false, false).getIntValue(),
             position.fromFirstOccurrenceOf (",", false, false).getIntValue(),
             size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
             size.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
}

juce::String xdisplay::windowProperties (const juce::String& windowId)
{
    return run ({ "xprop", "-id", windowId });
}

void xdisplay::sendKeys (const juce::String& windowId, const juce::String& keys)
{
    run ({ "xdotool", "windowactivate", "--sync", windowId });
    run ({ "xdotool", "key", "--clearmodifiers", keys });
}

void xdisplay::click (const juce::String& windowId, int x, int y)
{
    run ({ "xdotool", "windowactivate", "--sync", windowId });
    run ({ "xdotool", "mousemove", "--window", windowId, juce::String (x), juce::String (y), "click", "1" });
}

bool xdisplay::screenshot (const juce::File& png)
{
    png.getParentDirectory().createDirectory();
    run ({ "import", "-window", "root", png.getFullPathName() });
    return png.existsAsFile();
}

RunningProgram::RunningProgram (const juce::StringArray& command)
{
    process.start (command, 0);
}

RunningProgram::~RunningProgram()
{
    if (process.isRunning())
        process.kill();
}

bool RunningProgram::isRunning() const
{
    return process.isRunning();
}

bool RunningProgram::waitForExit (int timeoutMs)
{
    return process.waitForProcessToFinish (timeoutMs);
}

juce::uint32 RunningProgram::exitCode()
{
    return process.getExitCode();
}

} // namespace zentor::testing
