/*
 * Builds the configurations and MIDI messages that the controller tests share, and turns messages
 * into hex text for comparison.
 */
#include "ControllerTestSupport.h"

#include "simulator/ControllerMessages.h"

namespace zentor::sim::test
{

ControllerConfig fastConfig (ControllerMode startMode)
{
    ControllerConfig config;
    config.restartTimeMs = 0;
    config.startMode = startMode;
    return config;
}

juce::MidiMessage sysEx (const Bytes& bytes)
{
    return juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size()));
}

juce::MidiMessage enterUpgradeMode187()
{
    return sysEx ({ 0xf0, 0x1d, 0x03, 0x01, 0x3b, 0x00, 0x7f, 0x7f, 0xf7 });
}

std::vector<juce::MidiMessage> asNotes (const Bytes& bytes)
{
    std::vector<juce::MidiMessage> notes;

    // One message per byte, in order, so a test can put a foreign message between two bytes of a
    // frame.
    for (auto b : bytes)
        notes.push_back (nibbleOf (b));

    return notes;
}

std::vector<std::string> hexOf (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<std::string> result;

    // As std::string, because gtest prints a readable difference for vectors of these.
    for (const auto& m : messages)
        result.push_back (toHexString (m).toStdString());

    return result;
}

} // namespace zentor::sim::test
