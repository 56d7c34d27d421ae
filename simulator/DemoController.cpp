#include "DemoController.h"

namespace zentor::sim
{
namespace
{

/** What the demo's firmware server offers, the smaller of its two images: a unit counts its
    application as complete once that much has been written since the last erase. */
constexpr int kDemoApplicationSize = 40000;

juce::Result readMilliseconds (const juce::String& option, const juce::String& text, int& milliseconds)
{
    if (text.isEmpty())
        return juce::Result::ok();

    if (! text.containsOnly ("0123456789") || text.length() > 6)
        return juce::Result::fail (option + " needs a number of milliseconds, not \"" + text + "\"");

    milliseconds = text.getIntValue();
    return juce::Result::ok();
}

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

juce::Result demoUnitFromOptions (const juce::String& unit, const juce::String& restartMs, const juce::String& blockMs, DemoUnit& demoUnit)
{
    auto& config = demoUnit.config;
    config = demoControllerConfig();
    demoUnit.timings = demoControllerTimings();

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

    if (auto read = readMilliseconds ("--restart-ms", restartMs, config.restartTimeMs); read.failed())
        return read;

    return readMilliseconds ("--block-ms", blockMs, demoUnit.timings.blockServiceMs);
}

juce::Result writeReportWhenSettled (const SimulatedController& unit, const juce::File& file)
{
    unit.waitFor ([] (const ControllerReport& report)
                  { return report.isSettled(); },
                  unit.getConfig().restartTimeMs + 5000);
    return unit.writeReport (file);
}

} // namespace zentor::sim
