#pragma once

#include "ScriptedPrompts.h"
#include "TestClock.h"
#include "TestUpgradeLock.h"
#include "wizard/Platform.h"

namespace zentor::testing
{

/** A system without any MIDI port. */
class NoMidiPorts : public MidiPorts
{
public:
    MidiPortList getInputs() override { return {}; }
    MidiPortList getOutputs() override { return {}; }
    std::unique_ptr<MidiInputPort> openInput (const juce::String&, juce::MidiInputCallback&) override { return nullptr; }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return nullptr; }
};

/** Scripted prompts, a clock running `divisor` times faster than real time, and the given ports. */
struct TestPlatform
{
    explicit TestPlatform (MidiPorts& ports, int divisor = 1, juce::String serverBaseUrl = "https://127.0.0.1:1/")
        : clock (divisor),
          platform { ports, prompts, clock, upgradeLock, std::move (serverBaseUrl) }
    {
    }

    ScriptedPrompts prompts;
    TestClock clock;
    TestUpgradeLock upgradeLock;
    Platform platform;
};

} // namespace zentor::testing
