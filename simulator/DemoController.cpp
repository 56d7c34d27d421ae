#include "DemoController.h"

namespace zentor::sim
{
namespace
{

/** What the demo's firmware server offers, the smaller of its two images: a unit counts its
    application as complete once that much has been written since the last erase. */
constexpr int kDemoApplicationSize = 40000;

} // namespace

ControllerConfig demoControllerConfig()
{
    ControllerConfig config;
    config.restartTimeMs = 600; // a real unit takes a moment to come back
    config.completeApplicationSize = kDemoApplicationSize;
    return config;
}

FaultPlan demoControllerTimings()
{
    FaultPlan plan;
    plan.commandServiceMs = 20;
    plan.blockServiceMs = 10; // about what writing 512 bytes of flash costs
    return plan;
}

juce::Result demoControllerConfig (const juce::String& unit, const juce::String& restartMs, ControllerConfig& config)
{
    config = demoControllerConfig();

    if (unit == "interrupted")
    {
        config.startMode = ControllerMode::bootloader;
        config.startsErased = true;
    }
    else if (unit == "no-bootloader")
    {
        config.bootloaderNeverAppears = true;
    }
    else if (unit.isNotEmpty() && unit != "normal")
    {
        return juce::Result::fail ("--unit must be normal, interrupted or no-bootloader, not \"" + unit + "\"");
    }

    if (restartMs.isNotEmpty())
    {
        if (! restartMs.containsOnly ("0123456789") || restartMs.length() > 6)
            return juce::Result::fail ("--restart-ms needs a number of milliseconds, not \"" + restartMs + "\"");

        config.restartTimeMs = restartMs.getIntValue();
    }

    return juce::Result::ok();
}

} // namespace zentor::sim
