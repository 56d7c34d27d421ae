#include "TestPorts.h"
#include "simulator/VirtualMidiPorts.h"
#include "upgrade/BootloaderUnits.h"
#include "upgrade/ReturnWatch.h"

#include <gtest/gtest.h>

#include <map>

using namespace zentor;
using namespace zentor::testing;

namespace
{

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

    return "?";
}

/** Port lists that change step by step: "+name" plugs a port in, "-name" takes the first of that
    name out, "recount" counts again before the restart, "=where" looks and expects that reading. */
void play (const juce::StringArray& startPorts, const juce::String& normalName, const juce::StringArray& steps)
{
    sim::VirtualMidiPorts ports;
    std::multimap<juce::String, sim::EndpointId> plugged;

    for (const auto& name : startPorts)
        plugged.emplace (name, ports.addPort (name));

    ReturnWatch watch (ports, normalName);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.toStdString());
        const auto name = step.substring (1);

        if (step.startsWith ("+"))
        {
            plugged.emplace (name, ports.addPort (name));
        }
        else if (step.startsWith ("-"))
        {
            const auto found = plugged.find (name);
            ASSERT_NE (found, plugged.end());
            ports.unplug (found->second);
            plugged.erase (found);
        }
        else if (step == "recount")
        {
            watch.recountBeforeRestart();
        }
        else
        {
            ASSERT_TRUE (step.startsWith ("="));
            EXPECT_STREQ (nameOf (watch.look()), name.toRawUTF8());
        }
    }
}

} // namespace

TEST (ReturnWatch, FollowsOneUnitThroughItsRestartAndIsNotFooledByOthers)
{
    const juce::String unit (kUnitPort);
    const juce::String bootloader (kBootloaderPort);

    const struct
    {
        const char* what;
        juce::StringArray startPorts;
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

        EXPECT_EQ (toBegin.value_or (DeviceFailure::bootloaderPresent), DeviceFailure::bootloaderPresent);
        EXPECT_EQ (toOpen.value_or (DeviceFailure::severalBootloaders), DeviceFailure::severalBootloaders);
    }
}
