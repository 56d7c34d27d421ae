#include "Commands.h"
#include "ControllerSearch.h"
#include "PortWait.h"

#include "../device/UpgradeSafety.h"
#include "../upgrade/LeftoverReset.h"
#include "../upgrade/ReturnWatch.h"
#include "../upgrade/SafeText.h"

namespace zentor
{
namespace
{

/** Where a unit that was sent the reset frame ended up. */
enum class ResetResult
{
    normal,     // back in normal mode
    bootloader, // restarted into its boot-loader again: its flash holds no complete application
    noReturn,   // gone, and not back within the deadline
    notOpened   // its output could not be opened: nothing was sent
};

const char* jsonName (ResetResult result) noexcept
{
    // clang-format off
    switch (result)
    {
        case ResetResult::normal:      return "normal";
        case ResetResult::bootloader:  return "bootloader";
        case ResetResult::noReturn:    return "noReturn";
        case ResetResult::notOpened:   break;
    }
    // clang-format on

    return "notOpened";
}

juce::String describe (const MidiPortInfo& port, ResetResult result, int returnMs)
{
    // Units in their boot-loaders bear one name: the socket tells them apart, where it is known.
    const auto name = quoted (port.name) + (port.socket.isNotEmpty() ? " (" + displaySafe (socketText (port.socket)) + ")" : juce::String());

    // clang-format off
    switch (result)
    {
        case ResetResult::normal:
            return "Restarted the controller on " + name + ": it is back in normal mode.";
        case ResetResult::bootloader:
            return "Restarted the controller on " + name + ", but it came back in its boot-loader: its firmware is incomplete. "
                   "Finish the upgrade with: tarvexk7-upgrade upgrade FILE.bin --recover";
        case ResetResult::noReturn:
            return "Sent the reset frame to " + name + ", but the controller did not come back within "
                   + juce::String (returnMs / 1000.0, 1) + " s. Switch it off and on again.";
        case ResetResult::notOpened:
            break;
    }
    // clang-format on

    return "Could not open the MIDI output " + name + ": nothing was sent to it. Close any other program using it, then try again.";
}

/** Follows a unit that was just sent the reset frame through its restart. A unit that restarts
    faster than the port lists are read may be seen as not coming back. */
ResetResult followRestart (ReturnWatch& watch, CliEnvironment& env)
{
    auto where = UnitWhereabouts::restarting;
    waitForPorts (env, env.deadlines.returnMs, false, [&]
                  { return (where = watch.look()) != UnitWhereabouts::restarting; });

    // clang-format off
    switch (where)
    {
        case UnitWhereabouts::normal:       return ResetResult::normal;
        case UnitWhereabouts::bootloader:   return ResetResult::bootloader;
        case UnitWhereabouts::restarting:   break;
    }
    // clang-format on

    return ResetResult::noReturn;
}

} // namespace

ExitCode resetBootloaders (CliEnvironment& env, Console& console)
{
    ResultDocument document ("reset");

    const auto finish = [&] (ExitCode code, const juce::Array<juce::var>& ports, const juce::String& message = {})
    {
        for (const auto& line : env.midi.takeSystemMessages())
            console.detail (line);

        document.set ("ports", ports);
        console.printJson (document.finish (code, message));
        env.lock.release();
        return code;
    };

    if (const auto system = env.midi.checkMidiSystem(); system.failed())
    {
        console.fail (system.getErrorMessage());
        return finish (ExitCode::noMidiSystem, {}, system.getErrorMessage());
    }

    juce::Array<juce::var> ports;
    juce::StringArray notBack;

    // Each unit is followed through its restart before the next one is reset: by its socket,
    // when it shows one; else by the counts, where its name in normal mode is not known and any
    // TarvexK7 that comes is taken for it.
    std::unique_ptr<ReturnWatch> watch;
    EachReset each;
    each.before = [&] (const MidiPortInfo& port)
    { watch = std::make_unique<ReturnWatch> (env.midi, juce::String(), port.socket); };

    each.after = [&] (const MidiPortInfo& reset, bool sent)
    {
        const auto& name = reset.name;
        const auto result = sent ? followRestart (*watch, env) : ResetResult::notOpened;

        if (result == ResetResult::normal)
        {
            console.say (describe (reset, result, env.deadlines.returnMs));
        }
        else
        {
            notBack.add (describe (reset, result, env.deadlines.returnMs));
            console.fail (notBack.strings.getLast());
        }

        auto port = portObject (name, reset.socket);
        port.getDynamicObject()->setProperty ("result", jsonName (result));
        ports.add (port);
    };

    // Never into another program's upgrade: its unit is in its boot-loader on purpose.
    const auto reset = resetBootloaderPorts (env.services(), each);

    if (reset.lock != UpgradeLock::Attempt::acquired)
    {
        const auto message = lockRefusalText (reset.lock, env.lock) + "\nNothing was sent.";
        console.fail (message);
        return finish (ExitCode::busy, {}, message);
    }

    if (reset.reset.isEmpty() && reset.notOpened.isEmpty())
    {
        console.say ("No controller is waiting in its boot-loader.");
        return finish (ExitCode::success, {});
    }

    return finish (notBack.isEmpty() ? ExitCode::success : ExitCode::stillInBootloader, ports, notBack.joinIntoString ("\n"));
}

} // namespace zentor
