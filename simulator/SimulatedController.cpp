/*
 * Passes calls straight through to a ControllerCore held by shared_ptr, which keeps the unit's
 * state; construction plugs the core in and destruction retires it.
 */
#include "SimulatedController.h"

#include "ControllerCore.h"

namespace zentor::sim
{

SimulatedController::SimulatedController (VirtualMidiPorts& ports, const ControllerConfig& config)
    : core (std::make_shared<ControllerCore> (ports, config))
{
    // Any mode but bootloader is turned into normal, so the core is asked for one of these two
    // alone.
    core->plugIn (config.startMode == Mode::bootloader ? Mode::bootloader : Mode::normal);
}

SimulatedController::~SimulatedController()
{
    // The core is shared and may outlive this object, so it is told to retire instead of leaving
    // that to its destructor.
    core->retire();
}

void SimulatedController::setFaultPlan (const FaultPlan& plan)
{
    core->setFaultPlan (plan);
}

void SimulatedController::unplug()
{
    core->unplug();
}

void SimulatedController::plugIn (Mode mode)
{
    core->plugIn (mode == Mode::bootloader ? Mode::bootloader : Mode::normal);
}

void SimulatedController::powerCycle()
{
    // No unplug() comes first: the core's plugIn has to cope with a unit that is still plugged in.
    core->plugIn (Mode::normal);
}

bool SimulatedController::sendUnsolicitedReply (juce::uint8 code, ReplyForm form)
{
    return core->sendUnsolicitedReply (code, form);
}

SimulatedController::Mode SimulatedController::getMode() const
{
    return core->getMode();
}

ControllerReport SimulatedController::getReport() const
{
    return core->getReport();
}

juce::Result SimulatedController::writeReport (const juce::File& file) const
{
    return core->getReport().writeTo (file);
}

bool SimulatedController::waitFor (const std::function<bool (const ControllerReport&)>& condition, int timeoutMs) const
{
    return core->waitFor (condition, timeoutMs);
}

bool SimulatedController::waitForMode (Mode mode, int timeoutMs) const
{
    // Built on waitFor, so a timeout gives false here too.
    return waitFor ([mode] (const ControllerReport& report)
                    { return report.mode == mode; },
                    timeoutMs);
}

const ControllerConfig& SimulatedController::getConfig() const noexcept
{
    return core->getConfig();
}

} // namespace zentor::sim
