#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <vector>

namespace zentor
{

/** An open MIDI input. Messages reach the callback given at opening, on a thread of the port's
    own (as the operating system's MIDI thread does), between start() and stop(). */
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/** An open MIDI output. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    /** Hands the message to the port at once, on the calling thread. */
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};

/** A MIDI port as the system lists it: the name a person sees (the same for every unit of a kind),
    and the system's identifier, which names this port alone while it is plugged in (JUCE's
    MidiDeviceInfo::identifier). */
struct MidiPortInfo
{
    juce::String name;
    juce::String identifier;

    /** The USB socket its device sits in ("1-1.3", see UsbSocket.h); empty when none can be told. */
    juce::String socket;
};

using MidiPortList = std::vector<MidiPortInfo>;

/** The system's MIDI ports, as the steps see them. The application uses systemMidiPorts(); tests and
    the demo plug in virtual ports with a simulated controller behind them. */
class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    /** The MIDI inputs / outputs in the system's order, duplicate and blank names included. */
    virtual MidiPortList getInputs() = 0;
    virtual MidiPortList getOutputs() = 0;

    /** Their names alone, in the same order. */
    juce::StringArray getInputNames();
    juce::StringArray getOutputNames();

    /** Opens the input that has this identifier now; nullptr when none has it (the port went
        since it was listed: never another port instead) or it is refused. */
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;

    /** Opens the output that has this identifier now; nullptr when none has it or it is refused. */
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;

    /** Whether the system's MIDI service can be reached at all: with none, the lists above are
        empty as they are with no device plugged in. Fails with what to check. */
    virtual juce::Result checkMidiSystem() { return juce::Result::ok(); }

    /** What the system's MIDI layer said of itself since the last call (its error lines), for a
        person who asked for details. */
    virtual juce::StringArray takeSystemMessages() { return {}; }
};

/** The first port of `list` named `name` and, when `socket` is not empty, sitting in that socket;
    nullptr if none. */
const MidiPortInfo* findPort (const MidiPortList& list, const juce::String& name, const juce::String& socket = {});

/** Opens the input listed as `port`, by its identifier, and keeps it only when the list, read again,
    still shows that identifier with the same name and socket: an identifier may have passed to
    another device since it was listed (ALSA gives a client's number to the next one). nullptr
    otherwise, never another port. */
std::unique_ptr<MidiInputPort> openListedInput (MidiPorts& ports, const MidiPortInfo& port, juce::MidiInputCallback& callback);

/** The same for an output. */
std::unique_ptr<MidiOutputPort> openListedOutput (MidiPorts& ports, const MidiPortInfo& port);

/** Opens, by its identifier, the first input listed under `name` in `socket` (in any socket when
    `socket` is empty); nullptr if none. */
std::unique_ptr<MidiInputPort> openInputAt (MidiPorts& ports, const juce::String& name, const juce::String& socket, juce::MidiInputCallback& callback);

/** The same for an output. */
std::unique_ptr<MidiOutputPort> openOutputAt (MidiPorts& ports, const juce::String& name, const juce::String& socket);

/** Opens, by its identifier, the first input listed whose name equals `name` exactly
    (case-sensitive); nullptr if none. */
std::unique_ptr<MidiInputPort> openInputNamed (MidiPorts& ports, const juce::String& name, juce::MidiInputCallback& callback);

/** Opens, by its identifier, the first output listed whose name equals `name` exactly
    (case-sensitive); nullptr if none. */
std::unique_ptr<MidiOutputPort> openOutputNamed (MidiPorts& ports, const juce::String& name);

/** The operating system's MIDI ports, through JUCE. */
MidiPorts& systemMidiPorts();

} // namespace zentor
