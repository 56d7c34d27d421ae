#pragma once

#include "BootloaderSession.h"
#include "ControllerConfig.h"
#include "FaultPlan.h"
#include "VirtualMidiPorts.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace zentor::sim
{

/** The simulated unit itself, behind SimulatedController: the device plugged into the virtual
    ports. Messages from the app arrive on the app's thread; restarts and the unplugging after a
    reset run on the simulator's thread; tests read and steer it from theirs. One lock guards all
    of it; it is never held while the app's code runs. */
class ControllerCore final : public VirtualDevice,
                             public std::enable_shared_from_this<ControllerCore>
{
public:
    ControllerCore (VirtualMidiPorts& portsToUse, const ControllerConfig& configToUse);

    void handleMessageFromApp (EndpointId endpoint, const juce::MidiMessage& message) override;

    /** Powers the unit up with fresh ports: in normal mode only when its application is complete. */
    void plugIn (ControllerMode mode);
    void unplug();
    /** Unplugs for good: restarts still pending come to nothing. */
    void retire();

    void setFaultPlan (const FaultPlan& plan);
    bool sendUnsolicitedReply (juce::uint8 code, ReplyForm form);

    ControllerMode getMode() const;
    ControllerReport getReport() const;
    bool waitFor (const std::function<bool (const ControllerReport&)>& condition, int timeoutMs) const;

    const ControllerConfig& getConfig() const noexcept { return config; }

private:
    // All of these run with the lock held.
    void handleNormalMessage (const juce::MidiMessage& message);
    void handleBootloaderMessage (const juce::MidiMessage& message);
    void handleFrame (const BootloaderDecoder::Frame& frame);
    bool shouldVanishNow() const noexcept;
    void comeUpIn (ControllerMode newMode);
    void goAway (ControllerMode newMode);
    void restartInto (ControllerMode target, int afterMs);
    void restartAfterReset (int afterMs);
    ControllerMode startupMode() const noexcept;
    ControllerReport snapshot() const;

    VirtualMidiPorts& ports;
    const ControllerConfig config;

    mutable std::mutex lock;
    mutable std::condition_variable changed;

    ControllerMode mode = ControllerMode::unplugged;
    EndpointId endpoint = 0;
    juce::String portName;
    /** Grows with every change of mode, so that a scheduled restart can tell it was overtaken. */
    juce::uint64 generation = 0;
    bool retired = false;
    /** A restart is on its way (after a reset's answers, or while it restarts). */
    bool restartPending = false;

    std::unique_ptr<BootloaderDecoder> decoder;
    BootloaderSession session;
    FaultPlan faults;
    bool vanishDone = false;
    ControllerReport record;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerCore)
};

} // namespace zentor::sim
