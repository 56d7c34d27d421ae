/*
 * Runs the restart watch and the boot-loader refusals against simulated MIDI ports. Port lists
 * change step by step, and the watch is asked where its unit is after the changes that matter.
 * What stands in the list when a watch is built is its starting point, so those ports have to be
 * plugged in first. The refusal tests build fresh ports for each row and ask whether an upgrade
 * may begin and whether a boot-loader may be opened. Rows without a socket are decided by names
 * and counts, rows with one by where a port sits.
 */
#include "TestPorts.h"
#include "simulator/VirtualMidiPorts.h"
#include "upgrade/BootloaderUnits.h"
#include "upgrade/ReturnWatch.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

using namespace zentor;
using namespace zentor::testing;

namespace
{

// These words are what follows "=" in a step, so a new reading needs its word here before a row
// can expect it.
const char* nameOf (UnitWhereabouts where)
{
    switch (where)
    {
        case UnitWhereabouts::restarting:
            return "restarting";
        case UnitWhereabouts::normal:
            return "normal";
        case UnitWhereabouts::bootloader:
            return "bootloader";
    }

    // Reached only by a value outside the three enumerators. No row expects "?", so such a reading
    // fails its comparison.
    return "?";
}

/** Port lists that change step by step: "+name" plugs a port in, "-name" takes the first of that
    name out, "recount" counts again before the restart, "=where" looks and expects that reading. */
void play (const juce::StringArray& startPorts, const juce::String& normalName, const juce::StringArray& steps)
{
    // Declared before the watch, which sees later changes to these ports: locals go in reverse
    // order, so the ports outlive it.
    sim::VirtualMidiPorts ports;
    // A multimap, because two ports of one name can be plugged in at once and each keeps its own
    // id for unplugging.
    std::multimap<juce::String, sim::EndpointId> plugged;

    for (const auto& name : startPorts)
        plugged.emplace (name, ports.addPort (name));

    ReturnWatch watch (ports, normalName);

    for (const auto& step : steps)
    {
        // Adds the step to the failure message, below the row's description that the caller has
        // put there.
        SCOPED_TRACE (step.toStdString());
        const auto name = step.substring (1);

        if (step.startsWith ("+"))
        {
            plugged.emplace (name, ports.addPort (name));
        }
        else if (step.startsWith ("-"))
        {
            const auto found = plugged.find (name);
            // A "-" for a name that is not plugged in is a mistake in the row. The assertion
            // leaves play before the end iterator is used.
            ASSERT_NE (found, plugged.end());
            ports.unplug (found->second);
            // The id goes too, so that a later "-" of the same name takes a port that is still
            // there.
            plugged.erase (found);
        }
        else if (step == "recount")
        {
            // Makes the present list the new starting point. With a second boot-loader come during
            // the flash the count is 2, so the fall to 1 tells that the unit left; against the
            // first count of 1 it would look unchanged.
            watch.recountBeforeRestart();
        }
        else
        {
            // A mistyped step ends the row here instead of being passed over.
            ASSERT_TRUE (step.startsWith ("="));
            // The watch looks only at "=" steps, so changes between two of them reach it as one.
            // With "-" boot-loader, "+" unit, "=normal" it gets no look at a list without either
            // port.
            EXPECT_STREQ (nameOf (watch.look()), name.toRawUTF8());
        }
    }
}

} // namespace

// Counts tell the unit from others of its name. In the row where another boot-loader arrives, the
// boot-loaders go from 1 to 2, which reads restarting, and back to 1 when one leaves, which still
// reads restarting; the new port of normal mode then gives normal.
TEST (ReturnWatch, FollowsOneUnitThroughItsRestartAndIsNotFooledByOthers)
{
    const juce::String unit (kUnitPort);
    const juce::String bootloader (kBootloaderPort);

    const struct
    {
        const char* what;
        juce::StringArray startPorts;
        // Empty when the name in normal mode is not known. "Other synth" must still not be taken
        // for the unit then.
        juce::String normalName;
        juce::StringArray steps;
    } cases[] {
        { "nothing has happened yet", { bootloader }, unit, { "=restarting" } },
        { "gone, then back under its own name", { bootloader }, unit, { "-" + bootloader, "=restarting", "+" + unit, "=normal" } },
        { "back before the first look", { bootloader }, unit, { "-" + bootloader, "+" + unit, "=normal" } },
        { "a twin plugged in while the boot-loader is still there is not it", { bootloader }, unit, { "+" + unit, "=restarting", "=restarting" } },
        { "another port of another name is not it", { bootloader }, unit, { "-" + bootloader, "+Other synth", "=restarting" } },
        { "another unit's boot-loader arriving is counted, not taken for this one still there",
          { bootloader },
          unit,
          { "+" + bootloader, "=restarting", "-" + bootloader, "=restarting", "+" + unit, "=normal" } },
        { "another unit's boot-loader that came during the flash, recounted before the restart",
          { bootloader },
          unit,
          { "+" + bootloader, "recount", "-" + bootloader, "+" + unit, "=normal" } },
        { "a second TarvexK7 listed from the start stays counted", { bootloader, unit }, unit, { "-" + bootloader, "=restarting", "+" + unit, "=normal" } },
        { "gone and back in its boot-loader", { bootloader }, unit, { "-" + bootloader, "=restarting", "+" + bootloader, "=bootloader" } },
        { "its name not known: any TarvexK7 is it", { bootloader, "Other synth" }, {}, { "-" + bootloader, "+Other synth", "=restarting", "+" + unit, "=normal" } },
        { "a boot-loader renamed by the system is counted as a boot-loader", { bootloader, bootloader + "-2" }, unit, { "-" + bootloader + "-2", "+" + unit, "=normal" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        play (c.startPorts, c.normalName, c.steps);
    }
}

// One listed boot-loader is enough to refuse a beginning, even when it is the chosen controller
// itself; opening is refused from two on. With none listed, opening is not refused here either.
// "XZentor firmware upgrade" does not count, so its row has one boot-loader: no beginning, but an
// opening.
TEST (BootloaderUnits, RefusalsToBeginAndToOpenFollowTheUnitsInTheirBootLoaders)
{
    const struct
    {
        juce::StringArray ports;
        juce::String controller;
        bool refusedToBegin;
        bool refusedToOpen;
    } cases[] {
        { { kUnitPort }, kUnitPort, false, false },
        { { kUnitPort, kBootloaderPort }, kUnitPort, true, false },
        { { kBootloaderPort }, kBootloaderPort, true, false },
        { { kBootloaderPort, kBootloaderPort }, kUnitPort, true, true },
        { { kBootloaderPort, juce::String (kBootloaderPort) + "-2" }, kUnitPort, true, true }, // renamed by the system
        { { kBootloaderPort, "XZentor firmware upgrade" }, kUnitPort, true, false },           // not a whole word
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ports.joinIntoString (" | ").toStdString());
        sim::VirtualMidiPorts ports;

        for (const auto& name : c.ports)
            ports.addPort (name);

        const auto toBegin = refusalToBegin (ports, c.controller);
        const auto toOpen = refusalToOpenBootloader (ports);
        ASSERT_EQ (toBegin.has_value(), c.refusedToBegin);
        ASSERT_EQ (toOpen.has_value(), c.refusedToOpen);

        // The fallback equals the expected reason, so this line passes when there was no refusal.
        // Whether there should be one has been checked just above.
        EXPECT_EQ (toBegin.value_or (DeviceFailure::bootloaderPresent), DeviceFailure::bootloaderPresent);
        EXPECT_EQ (toOpen.value_or (DeviceFailure::severalBootloaders), DeviceFailure::severalBootloaders);
    }
}

namespace
{

/** A port of this name in this socket ("" for none). */
sim::EndpointId plugInAt (sim::VirtualMidiPorts& ports, const juce::String& name, const juce::String& socket)
{
    auto layout = sim::EndpointLayout::named (name);
    layout.socket = socket;
    return ports.plugIn (layout);
}

} // namespace

// Two units of one name restarting at once can be told apart only by where they sit: each watch
// follows its own socket, and nothing in another socket counts for it.
TEST (ReturnWatch, FollowsEachUnitByItsSocketWhileATwinRestartsAtOnce)
{
    sim::VirtualMidiPorts ports;
    const auto first = plugInAt (ports, kBootloaderPort, "1-1");
    const auto second = plugInAt (ports, kBootloaderPort, "1-2");

    ReturnWatch firstWatch (ports, kUnitPort, "1-1");
    // Both watches are built while both boot-loaders are still listed, so each starts with its own
    // unit in view.
    ReturnWatch secondWatch (ports, kUnitPort, "1-2");
    EXPECT_EQ (firstWatch.look(), UnitWhereabouts::restarting);

    ports.unplug (first);
    ports.unplug (second);
    EXPECT_EQ (firstWatch.look(), UnitWhereabouts::restarting);
    // This is the second watch's first look, taken after its boot-loader has gone: it has to tell
    // that from what it found when it was built.
    EXPECT_EQ (secondWatch.look(), UnitWhereabouts::restarting);

    // The twin is back first, and another unit is plugged in elsewhere: neither is the first unit.
    plugInAt (ports, kUnitPort, "1-2");
    plugInAt (ports, kUnitPort, "1-3");
    EXPECT_EQ (firstWatch.look(), UnitWhereabouts::restarting);
    EXPECT_EQ (secondWatch.look(), UnitWhereabouts::normal);

    // The first comes back in its boot-loader: its flash holds no whole application.
    plugInAt (ports, kBootloaderPort, "1-1");
    EXPECT_EQ (firstWatch.look(), UnitWhereabouts::bootloader);
    // A boot-loader arriving in 1-1 does not change the reading for 1-2.
    EXPECT_EQ (secondWatch.look(), UnitWhereabouts::normal);
}

// A known socket overrules the count. A boot-loader in another socket does not stop a beginning,
// but one that shows no socket does, as it could be this unit's. Opening is refused when
// boot-loaders are listed and none sits in the unit's socket; with an empty socket, two of them
// are refused as several.
TEST (BootloaderUnits, AUnitsSocketTellsItsBootLoaderFromAnotherUnits)
{
    // In its row the plain name belongs to the unit in 1-2 and this one to the unit in 1-1, so a
    // search by the plain name would find the wrong port.
    const juce::String renamed = juce::String (kBootloaderPort) + "-2";

    // clang-format off
    const struct
    {
        const char* what;
        std::vector<std::pair<juce::String, juce::String>> ports; // name, socket
        juce::String unitSocket;
        bool refusedToBegin;
        std::optional<DeviceFailure> refusedToOpen;
        // Empty when no boot-loader is found in that socket, or when the socket is not known.
        juce::String bootloaderAtSocket;
    } cases[] {
        { "another unit's boot-loader in another socket",  { { kUnitPort, "1-1" }, { kBootloaderPort, "1-2" } }, "1-1", false, DeviceFailure::bootloaderNotAtSocket, "" },
        { "a boot-loader that shows no socket",            { { kUnitPort, "1-1" }, { kBootloaderPort, "" } },    "1-1", true,  DeviceFailure::bootloaderNotAtSocket, "" },
        { "the unit's boot-loader beside another's",        { { kBootloaderPort, "1-1" }, { kBootloaderPort, "1-2" } }, "1-1", true, std::nullopt, kBootloaderPort },
        { "renamed by the system, found by its socket",     { { kBootloaderPort, "1-2" }, { renamed, "1-1" } },    "1-1", true,  std::nullopt, renamed },
        { "no boot-loader yet",                             { { kUnitPort, "1-1" } },                               "1-1", false, std::nullopt, "" },
        { "no socket known: the count decides",             { { kBootloaderPort, "1-1" }, { kBootloaderPort, "1-2" } }, "", true, DeviceFailure::severalBootloaders, "" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        sim::VirtualMidiPorts ports;

        for (const auto& [name, socket] : c.ports)
            plugInAt (ports, name, socket);

        EXPECT_EQ (refusalToBegin (ports, kUnitPort, c.unitSocket).has_value(), c.refusedToBegin);
        // Compared as optionals, so a missing refusal, an unwanted one and a wrong reason all fail
        // here.
        EXPECT_EQ (refusalToOpenBootloader (ports, c.unitSocket), c.refusedToOpen);
        EXPECT_EQ (bootloaderAtSocket (ports, c.unitSocket), c.bootloaderAtSocket);
    }

    sim::VirtualMidiPorts ports;
    plugInAt (ports, kUnitPort, "3-1.4");
    // The way from a port's name to its socket. An unlisted name gives the empty string, which the
    // checks above take as "no socket known".
    EXPECT_EQ (socketOfPort (ports, kUnitPort), "3-1.4");
    EXPECT_EQ (socketOfPort (ports, "Not listed"), "");
}
