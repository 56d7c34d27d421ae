/*
 * Assembles boot-loader frames from literal bytes, independently of any production encoder. Short
 * frames have 17 bytes and block frames 530.
 */
#include "HandFrames.h"

namespace zentor::sim::test
{

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Bytes preamble()
{
    return Bytes (10, 0x55);
}

Bytes connectFrame()
{
    // The checksum covers the preamble too: 10 * 0x55 + 0x1d + 0x03 + 0x49 + 0x7f is 1082, and
    // 1082 % 256 is 0x3a.
    return preamble() + Bytes { 0x1d, 0x03, 0x00, 0x49, 0x7f, 0x00, 0x3a };
}

Bytes eraseFrame187()
{
    return preamble() + Bytes { 0x1d, 0x03, 0x00, 0x49, 0x00, 0x70, 0x2b };
}

Bytes resetFrame()
{
    return preamble() + Bytes { 0x1d, 0x03, 0x00, 0x49, 0x02, 0x00, 0xbd };
}

juce::uint8 sumOf (const Bytes& bytes)
{
    unsigned sum = 0;

    for (auto b : bytes)
        sum += b;

    return static_cast<juce::uint8> (sum % 256);
}

Bytes blockFrame (int number, const Bytes& data, juce::uint8 checksum)
{
    return preamble() + Bytes { 0x1d, 0x03, 0x00, 0x49, 0x01, static_cast<juce::uint8> (number), 0x00 } + data + Bytes { checksum };
}

Bytes blockFrame (int number, const Bytes& data)
{
    // The 0 holds the checksum's place and is left out of the sum.
    auto frame = blockFrame (number, data, 0);
    frame.back() = sumOf (Bytes (frame.begin(), frame.end() - 1));
    return frame;
}

Bytes blockData (int number)
{
    Bytes data (512);

    // Neighbouring blocks differ by 31 at each position: block 0 starts with 1, block 1 with 32.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<juce::uint8> ((i * 7 + static_cast<size_t> (number) * 31 + 1) & 0xff);

    return data;
}

juce::MidiMessage nibbleOf (juce::uint8 byte)
{
    return juce::MidiMessage (0x9f, byte >> 4, byte & 0x0f);
}

} // namespace zentor::sim::test
