/*
 * Finds the MIDI port that an upgrade or a recovery should use, and gives port kinds their names
 * for text and JSON. classifyPort() judges by the port's name alone, and both searches build on
 * it. findController() and findRecoveryPort() accept a port name, "usb:" with a socket, or an
 * empty request; they write portName and socket only when they succeed, so a failed search leaves
 * the caller's values as they were. The ports are queried afresh at several steps, so the list may
 * change in the middle of a search.
 */
#include "ControllerSearch.h"
#include "Console.h"

#include "../device/PortNames.h"
#include "../device/ProductId.h"
#include "../device/UpgradeSafety.h"
#include "../upgrade/BootloaderUnits.h"
#include "../upgrade/SafeText.h"

namespace zentor
{
namespace
{

constexpr const char* kRecoverHint = "A controller whose upgrade was interrupted can be finished with:\n"
                                     "  tarvexk7-upgrade upgrade FILE.bin --recover   (or --version V / --latest)\n"
                                     "One left waiting in its boot-loader otherwise restarts with: tarvexk7-upgrade reset";

juce::String listed (const juce::StringArray& names)
{
    if (names.isEmpty())
        return "  (none)";

    juce::StringArray lines;

    for (const auto& name : names)
        lines.add ("  " + quoted (name));

    return lines.joinIntoString ("\n");
}

/** The TarvexK7 outputs, each with its socket where one can be told. */
juce::String listedWithSockets (MidiPorts& ports)
{
    juce::StringArray lines;

    // Outputs can share a name, and then the socket is what tells their lines apart; an output
    // without one is listed by name alone.
    for (const auto& output : ports.getOutputs())
        if (classifyPort (output.name) == PortKind::tarvexK7)
            lines.add ("  " + quoted (output.name) + (output.socket.isNotEmpty() ? "  " + displaySafe (socketText (output.socket)) : juce::String()));

    return lines.isEmpty() ? juce::String ("  (none)") : lines.joinIntoString ("\n");
}

// Duplicates are kept: two outputs with the same name give two entries, so findController() sees
// two candidates and asks for a choice instead of taking either.
juce::StringArray tarvexOutputs (const juce::StringArray& outputs)
{
    juce::StringArray found;

    for (const auto& name : outputs)
        if (classifyPort (name) == PortKind::tarvexK7)
            found.add (name);

    return found;
}

} // namespace

// The product is tested first, so a name that identifies the supported product counts as tarvexK7
// whatever isUpgradePortName() would say of it.
PortKind classifyPort (const juce::String& portName)
{
    if (identifyProduct (portName).id() == kSupportedProductId)
        return PortKind::tarvexK7;

    return isUpgradePortName (portName) ? PortKind::bootloader : PortKind::other;
}

const char* describePortKind (PortKind kind) noexcept
{
    // clang-format off
    switch (kind)
    {
        case PortKind::tarvexK7:    return "TarvexK7";
        case PortKind::bootloader:  return "boot-loader";
        case PortKind::other:       break;
    }
    // clang-format on

    return "other";
}

// These spellings end up in the "kind" field that portObject() writes, so scripts may depend on
// them; describePortKind() holds separate wording for people.
const char* jsonPortKind (PortKind kind) noexcept
{
    // clang-format off
    switch (kind)
    {
        case PortKind::tarvexK7:    return "tarvexk7";
        case PortKind::bootloader:  return "bootloader";
        case PortKind::other:       break;
    }
    // clang-format on

    return "other";
}

// The comparison is exact and case-sensitive. A count above 1 means that the name alone cannot
// pick out one output.
int countOutputsNamed (MidiPorts& ports, const juce::String& name)
{
    int count = 0;

    for (const auto& output : ports.getOutputNames())
        if (output == name)
            ++count;

    return count;
}

// Looks at outputs only; unlike findRecoveryPort(), it does not ask for an input of the same name.
juce::StringArray bootloaderOutputs (MidiPorts& ports)
{
    juce::StringArray found;

    for (const auto& name : ports.getOutputNames())
        if (classifyPort (name) == PortKind::bootloader)
            found.add (name);

    return found;
}

// "usb:1-1.3" gives "1-1.3". A plain name gives an empty string, and so does "usb:" with nothing
// after it, so the callers go on to treat either as a port name. The prefix is case-sensitive.
juce::String requestedSocket (const juce::String& requested)
{
    return requested.startsWith ("usb:") ? requested.substring (4) : juce::String();
}

Outcome findRecoveryPort (MidiPorts& ports, const juce::String& requested, juce::String& portName, juce::String& socket)
{
    const auto wantedSocket = requestedSocket (requested);

    if (wantedSocket.isNotEmpty())
    {
        // A requested socket settles the choice by itself: this branch returns before the refusal
        // check and the search by name below.
        const auto atSocket = bootloaderAtSocket (ports, wantedSocket);

        if (atSocket.isEmpty())
            return Outcome::fail (exitCodeFor (RunFailure::noBootloader), "No controller is waiting in its boot-loader in " + quoted (requested) + ": there is nothing to finish there.");

        portName = atSocket;
        socket = wantedSocket;
        return Outcome::ok();
    }

    // Comes before any port is picked, so a refusal ends the search with its own exit code and
    // text, even if a usable port is present.
    if (const auto refusal = refusalToOpenBootloader (ports))
        return Outcome::fail (exitCodeFor (*refusal), juce::String (deviceFailureText (*refusal)) + "\nNothing was sent.");

    const auto inputs = ports.getInputNames();
    juce::String found;
    juce::String foundSocket;

    for (const auto& output : ports.getOutputs())
    {
        // An output counts only if an input has the same name. The loop runs to the end, so the
        // last match is the one kept.
        if (classifyPort (output.name) == PortKind::bootloader && inputs.contains (output.name))
        {
            found = output.name;
            foundSocket = output.socket;
        }
    }

    // The unit count alone is not enough: found also stays empty when no boot-loader output has an
    // input of the same name.
    if (countBootloaderUnits (ports) == 0 || found.isEmpty())
        return Outcome::fail (exitCodeFor (RunFailure::noBootloader), "No controller is waiting in its boot-loader (no MIDI port named \"" + juce::String (kUpgradePortName) + "\"): there is nothing to finish.");

    // A name cannot select among boot-loaders here; it can only confirm the one found, and any
    // other name fails.
    if (requested.isNotEmpty() && requested != found)
        return Outcome::fail (ExitCode::noController, quoted (requested) + " is not the port of the controller waiting in its boot-loader (" + quoted (found) + ").");

    portName = found;
    socket = foundSocket;
    return Outcome::ok();
}

juce::String recoveryNotice (const juce::String& bootloaderPort)
{
    // A boot-loader's port name does not tell classifyPort() which product is behind it, so the
    // person has to confirm the model.
    return "The controller waiting in its boot-loader on " + quoted (bootloaderPort) + " will get TarvexK7 (Kestrin Vale) firmware.\n"
                                                                                       "Only go on if it is a TarvexK7 (Kestrin Vale).";
}

Outcome findController (MidiPorts& ports, const juce::String& requested, juce::String& portName, juce::String& socket)
{
    const auto outputs = ports.getOutputNames();
    const auto candidates = tarvexOutputs (outputs);

    if (const auto wantedSocket = requestedSocket (requested); wantedSocket.isNotEmpty())
    {
        for (const auto& output : ports.getOutputs())
        {
            // More than one output may report the same socket. One of kind other is passed over
            // and the loop goes on; the first boot-loader or TarvexK7 output in the socket
            // decides.
            if (output.socket != wantedSocket)
                continue;

            if (classifyPort (output.name) == PortKind::bootloader)
                return Outcome::fail (ExitCode::noController, juce::String (deviceFailureText (DeviceFailure::alreadyInUpgradeMode)) + "\n" + kRecoverHint);

            if (classifyPort (output.name) == PortKind::tarvexK7)
            {
                portName = output.name;
                socket = wantedSocket;
                return Outcome::ok();
            }
        }

        return Outcome::fail (ExitCode::noController, "No TarvexK7 is in the USB socket " + quoted (requested) + ". TarvexK7 outputs:\n" + listedWithSockets (ports));
    }

    if (requested.isNotEmpty())
    {
        // The order of these checks picks the message. Two boot-loader outputs with the requested
        // name, for example, get the recovery hint and not the advice to choose between them,
        // because the count above 1 is tested last.
        const auto count = countOutputsNamed (ports, requested);

        if (count == 0)
            return Outcome::fail (ExitCode::noController, "No MIDI output is named " + quoted (requested) + ". TarvexK7 outputs:\n" + listed (candidates));

        if (classifyPort (requested) == PortKind::bootloader)
            return Outcome::fail (ExitCode::noController, juce::String (deviceFailureText (DeviceFailure::alreadyInUpgradeMode)) + "\n" + kRecoverHint);

        if (classifyPort (requested) != PortKind::tarvexK7)
            return Outcome::fail (ExitCode::noController, deviceFailureText (DeviceFailure::notUpgradable));

        if (count > 1)
            return Outcome::fail (ExitCode::noController, "Several MIDI outputs are named " + quoted (requested) + ": unplug all but the controller to upgrade, or choose one by its socket with --port usb:SOCKET:\n" + listedWithSockets (ports));

        portName = requested;
        socket = socketOfPort (ports, requested);
        return Outcome::ok();
    }

    // With no request, a single candidate is taken even if another unit waits in its boot-loader;
    // that case is looked at only when there are no candidates.
    if (candidates.size() == 1)
    {
        portName = candidates[0];
        socket = socketOfPort (ports, portName);
        return Outcome::ok();
    }

    if (candidates.size() > 1)
        return Outcome::fail (ExitCode::noController, "Several TarvexK7 controllers are connected; choose one with --port NAME or --port usb:SOCKET:\n" + listedWithSockets (ports));

    if (! bootloaderOutputs (ports).isEmpty())
        return Outcome::fail (ExitCode::noController, juce::String (deviceFailureText (DeviceFailure::alreadyInUpgradeMode)) + "\n" + kRecoverHint);

    // candidates is empty by now, so listing it would show just "(none)"; the wider list lets the
    // person see which ports were found.
    return Outcome::fail (ExitCode::noController, "No TarvexK7 found. MIDI outputs:\n" + listed (listMidiPortNames (ports, true)));
}

} // namespace zentor
