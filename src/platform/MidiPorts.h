#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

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

/** The system's MIDI ports, as the steps see them. The application uses systemMidiPorts(); tests and
    the demo plug in virtual ports with a simulated controller behind them. */
class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    /** Names of the MIDI inputs / outputs in the system's order, duplicates and blanks included. */
    virtual juce::StringArray getInputNames() = 0;
    virtual juce::StringArray getOutputNames() = 0;

    /** Opens the input at this position of getInputNames(); nullptr when it is gone or refused. */
    virtual std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback& callback) = 0;

    /** Opens the output at this position of getOutputNames(); nullptr when it is gone or refused. */
    virtual std::unique_ptr<MidiOutputPort> openOutput (int index) = 0;

    /** Whether the system's MIDI service can be reached at all: with none, the lists above are
        empty as they are with no device plugged in. Fails with what to check. */
    virtual juce::Result checkMidiSystem() { return juce::Result::ok(); }

    /** What the system's MIDI layer said of itself since the last call (its error lines), for a
        person who asked for details. */
    virtual juce::StringArray takeSystemMessages() { return {}; }
};

/** Opens the first input whose name equals `name` exactly (case-sensitive); nullptr if none. */
std::unique_ptr<MidiInputPort> openInputNamed (MidiPorts& ports, const juce::String& name, juce::MidiInputCallback& callback);

/** Opens the first output whose name equals `name` exactly (case-sensitive); nullptr if none. */
std::unique_ptr<MidiOutputPort> openOutputNamed (MidiPorts& ports, const juce::String& name);

/** The operating system's MIDI ports, through JUCE. */
MidiPorts& systemMidiPorts();

} // namespace zentor
