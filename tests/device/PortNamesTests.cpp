/*
 * Pins how a port name is recognised as the upgrade port and how port names are listed. A
 * whole-word match and a plain substring match are held side by side, so that a name with a letter
 * or digit glued on passes one and not the other. The listing is checked on simulated ports, one
 * direction at a time.
 */
#include "device/PortNames.h"
#include "simulator/VirtualMidiPorts.h"

#include <gtest/gtest.h>

using namespace zentor;

TEST (PortNames, UpgradePortNameTests)
{
    EXPECT_STREQ (kUpgradePortName, "Zentor firmware upgrade");

    const struct
    {
        const char* name;
        bool wholeWord;
        bool substring;
    } cases[] {
        { "Zentor firmware upgrade", true, true },
        { "Zentor firmware upgrade 2", true, true },
        { "2- Zentor firmware upgrade", true, true },
        { "Zentor firmware upgrade (Port 1)", true, true },
        { "Zentor firmware upgrade2", false, true },
        { "Zentor firmware upgradeX", false, true },
        { "XZentor firmware upgrade", false, true },
        { "1Zentor firmware upgrade", false, true },
        { "Zentor firmware upgrade_", true, true }, // only letters and digits count as glued
        { "zentor firmware upgrade", false, false },
        { "Zentor Firmware Upgrade", false, false },
        { "Zentor firmware", false, false },
        { "Zentor  firmware upgrade", false, false },
        { "", false, false },
        { "TARVEX K7 Kestrin Vale", false, false },
    };

    // The whole-word match is the narrower one: no row has it true with the substring false. A
    // blank before the 2 keeps the name whole, while "upgrade2" passes only as a substring.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isUpgradePortName (c.name), c.wholeWord);
        EXPECT_EQ (containsUpgradePortName (c.name), c.substring);
    }
}

TEST (PortNames, ListingDropsDuplicatesAndBlanksAndKeepsTheOrder)
{
    sim::VirtualMidiPorts ports;

    // Nine names go in and four come out, each at the place of its first appearance: the repeated
    // "B port" and "A port" go, and so do the three blank ones.
    for (const char* name : { "B port", "", "A port", "B port", "   ", "b port", "\t", "A port", "C port " })
        ports.addPort (name);

    // A one-way endpoint may show up only in the listing of its own direction; false asks for
    // inputs, true for outputs.
    auto inputOnly = sim::EndpointLayout::named ("In only");
    inputOnly.hasOutput = false;
    ports.plugIn (inputOnly);

    auto outputOnly = sim::EndpointLayout::named ("Out only");
    outputOnly.hasInput = false;
    ports.plugIn (outputOnly);

    // Case-sensitive comparison; trailing blanks make a different, non-blank name.
    EXPECT_EQ (listMidiPortNames (ports, false), juce::StringArray ({ "B port", "A port", "b port", "C port ", "In only" }));
    EXPECT_EQ (listMidiPortNames (ports, true), juce::StringArray ({ "B port", "A port", "b port", "C port ", "Out only" }));

    sim::VirtualMidiPorts empty;
    EXPECT_TRUE (listMidiPortNames (empty, false).isEmpty());
    EXPECT_TRUE (listMidiPortNames (empty, true).isEmpty());
}
