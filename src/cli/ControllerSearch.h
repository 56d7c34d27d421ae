#pragma once

#include "ExitCodes.h"

#include "../platform/MidiPorts.h"

namespace zentor
{

enum class PortKind
{
    tarvexK7,   // a TarvexK7 running its firmware
    bootloader, // a controller waiting in its boot-loader
    other
};

PortKind classifyPort (const juce::String& portName);

/** "TarvexK7", "boot-loader", "other" for people; "tarvexk7", "bootloader", "other" for scripts. */
const char* describePortKind (PortKind kind) noexcept;
const char* jsonPortKind (PortKind kind) noexcept;

/** What --port names: a port by its name, or a USB socket ("usb:1-1.3"), whose text this is
    (empty when `requested` is a name). */
juce::String requestedSocket (const juce::String& requested);

/** The MIDI output of the controller to upgrade, and the USB socket it sits in (empty when none
    can be told): `requested` when given (a name, which must be listed once and be a TarvexK7's, or
    a socket, which must hold a TarvexK7), else the only TarvexK7 output listed. A failure names the
    candidates. */
Outcome findController (MidiPorts& ports, const juce::String& requested, juce::String& portName, juce::String& socket);

/** For finishing an interrupted upgrade: the one unit waiting in its boot-loader, by the name of
    its port (listed as an input and an output) and its socket. `requested`, when given, must be
    that port, or a socket: then the boot-loader in that socket, whatever else is listed. None, or
    several without a socket (which one a session would reach cannot be told), is a failure. */
Outcome findRecoveryPort (MidiPorts& ports, const juce::String& requested, juce::String& portName, juce::String& socket);

/** What the confirmation of a recovery says before it asks. */
juce::String recoveryNotice (const juce::String& bootloaderPort);

/** How many of the listed outputs bear this name. */
int countOutputsNamed (MidiPorts& ports, const juce::String& name);

/** The listed outputs that are boot-loaders, in the system's order, duplicates kept. */
juce::StringArray bootloaderOutputs (MidiPorts& ports);

} // namespace zentor
