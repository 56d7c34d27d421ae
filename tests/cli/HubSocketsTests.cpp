#include "cli/HubSockets.h"

#include <gtest/gtest.h>

// What a parallel station reads from the port lists: one unit per socket, whether it has listed
// both its ports yet, and the units it cannot take because they show no socket.

using namespace zentor;

namespace
{

MidiPortInfo port (const juce::String& name, const juce::String& socket, const juce::String& identifier = {})
{
    return { name, identifier.isNotEmpty() ? identifier : name + "@" + socket, socket };
}

constexpr const char* kUnit = "TARVEX K7 Kestrin Vale";
constexpr const char* kBootloader = "Zentor firmware upgrade";

} // namespace

TEST (HubSockets, EachSocketIsOneUnitTakenByItsBootloaderWhenItShowsOne)
{
    const MidiPortList inputs { port (kUnit, "1-1.1"), port (kBootloader, "1-1.3"), port (kUnit, "1-1.4"), port (kBootloader, "1-1.4"),
                                port ("Some Synth", "1-1.5"), port (kUnit, "") };
    const MidiPortList outputs { port (kUnit, "1-1.1"), port (kUnit, "1-1.2"), port (kBootloader, "1-1.3"), port (kUnit, "1-1.4"),
                                 port (kBootloader, "1-1.4"), port ("Some Synth", "1-1.5"), port (kUnit, "", "no-socket"),
                                 port (kBootloader, "", "no-socket-either") };

    const struct
    {
        const char* socket;
        const char* name;
        PortKind kind;
        bool complete;
    } expected[] {
        { "1-1.1", kUnit, PortKind::tarvexK7, true },
        { "1-1.2", kUnit, PortKind::tarvexK7, false }, // its input is not listed yet
        { "1-1.3", kBootloader, PortKind::bootloader, true },
        { "1-1.4", kBootloader, PortKind::bootloader, true }, // restarting: both show for a moment
    };

    const auto units = unitsBySocket (inputs, outputs);
    ASSERT_EQ (units.size(), std::size (expected));

    for (size_t i = 0; i < units.size(); ++i)
    {
        SCOPED_TRACE (expected[i].socket);
        EXPECT_EQ (units[i].socket, expected[i].socket);
        EXPECT_EQ (units[i].name, expected[i].name);
        EXPECT_EQ (units[i].kind, expected[i].kind);
        EXPECT_EQ (units[i].complete, expected[i].complete);
    }

    // An input listed before its output is a unit arriving too.
    const auto arriving = unitsBySocket ({ port (kUnit, "2-1") }, {});
    ASSERT_EQ (arriving.size(), 1u);
    EXPECT_FALSE (arriving[0].complete);

    const auto withoutSocket = unitPortsWithoutSocket (outputs);
    ASSERT_EQ (withoutSocket.size(), 2u);
    EXPECT_EQ (withoutSocket[0].identifier, "no-socket");
    EXPECT_EQ (withoutSocket[1].identifier, "no-socket-either");

    EXPECT_TRUE (socketHoldsUnit (inputs, outputs, "1-1.2"));
    EXPECT_FALSE (socketHoldsUnit (inputs, outputs, "1-1.5")) << "another device is no unit";
    EXPECT_FALSE (socketHoldsUnit (inputs, outputs, "1-1.9"));
    EXPECT_TRUE (socketHoldsUnit ({}, { port (kUnit, "") }, {})) << "no socket: any unit anywhere";
}
