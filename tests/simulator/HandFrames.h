#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace zentor::sim::test
{

using Bytes = std::vector<juce::uint8>;

/** Frames written out by hand, byte by byte, as the boot-loader expects them on the wire. */
Bytes operator+ (Bytes a, const Bytes& b);
Bytes preamble();

/** 55 x10 1D 03 00 49 7F 00 3A */
Bytes connectFrame();
/** 55 x10 1D 03 00 49 00 70 2B: the erase frame of product 187. */
Bytes eraseFrame187();
/** 55 x10 1D 03 00 49 02 00 BD */
Bytes resetFrame();

/** The test's own modulo-256 sum; pinned by known answers in the tests. */
juce::uint8 sumOf (const Bytes& bytes);

/** 55 x10 1D 03 00 49 01 <number> 00, the 512 data bytes, then `checksum`. */
Bytes blockFrame (int number, const Bytes& data, juce::uint8 checksum);

/** The same with its checksum computed by sumOf. */
Bytes blockFrame (int number, const Bytes& data);

/** 512 data bytes that differ per block, so a block written at the wrong place shows. */
Bytes blockData (int number);

/** One Note On 9F hi lo per byte. */
juce::MidiMessage nibbleOf (juce::uint8 byte);

} // namespace zentor::sim::test
