#pragma once

#include "ControllerConfig.h"
#include "FaultPlan.h"
#include "SimulatedController.h"

namespace zentor::sim
{

/** The simulated TarvexK7 that the demos plug in: it restarts and writes its flash at about the
    pace of a real unit, and, like a real one, starts in its boot-loader while its flash holds no
    complete application. */
ControllerConfig demoControllerConfig();
FaultPlan demoControllerTimings();

/** The demos' unit as their options ask for it:
      --unit=normal          (the default) a unit running its firmware
      --unit=interrupted     a unit sitting in its boot-loader with an erased flash, as after an
                             upgrade that was cut short
      --unit=no-bootloader   a unit that restarts on the enter-upgrade-mode message but whose
                             boot-loader never shows its port
      --restart-ms=N         how long it takes to restart (600 by default)
      --block-ms=N           how long it takes to write a block (10 by default)
    Fails, naming the option, on a value it does not know. */
struct DemoUnit
{
    ControllerConfig config;
    FaultPlan timings;
};

juce::Result demoUnitFromOptions (const juce::String& unit, const juce::String& restartMs, const juce::String& blockMs, DemoUnit& demoUnit);

/** Writes the unit's report (ControllerReport::writeTo) once it has come to rest: a unit that was
    just told to reset is still restarting. */
juce::Result writeReportWhenSettled (const SimulatedController& unit, const juce::File& file);

/** The upgrade lock the demos share with each other (not with the real programs, whose units
    are real): --lock-name=NAME gives another, as tests do. */
inline constexpr const char* kDemoUpgradeLockName = "tarvexk7-upgrader-demo";

} // namespace zentor::sim
