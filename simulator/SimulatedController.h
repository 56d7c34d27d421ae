#pragma once

#include "ControllerConfig.h"
#include "ControllerReport.h"
#include "FaultPlan.h"
#include "VirtualMidiPorts.h"

#include <functional>
#include <memory>

namespace zentor::sim
{

class ControllerCore;

/** A simulated Zentor TarvexK7 plugged into VirtualMidiPorts.

    Normal mode: an input and an output named config.productPortName. The enter-upgrade-mode
    message of its product (for 187: F0 1D 03 01 3B 00 7F 7F F7) makes it restart: its ports
    vanish at once and, config.restartTimeMs later, ports named config.upgradePortName appear.
    Any other message is recorded and ignored.

    Boot-loader: every Note On 9F hi lo it receives is one frame byte (hi << 4 | lo). It checks
    each frame (BootloaderDecoder, BootloaderSession), writes blocks into its 64 KiB flash, and
    answers each good frame with a reply whose second byte is the code: 7F connected, 00 erased,
    01 block written, 02 reset done (as 9F code 00 unless a fault says otherwise). A bad frame is
    recorded and not answered. After answering a reset frame it restarts: into normal mode, or, for
    a unit told the size of a complete application whose flash does not hold one, into its
    boot-loader again.

    Thread-safe throughout. Destroy it before its VirtualMidiPorts. */
class SimulatedController final
{
public:
    using Mode = ControllerMode;

    /** Only guards tests against hanging; no test should come near it. */
    static constexpr int kSafetyTimeoutMs = 20000;

    /** Plugs the unit in, in config.startMode. */
    explicit SimulatedController (VirtualMidiPorts& ports, const ControllerConfig& config = {});

    /** Unplugs it; nothing it scheduled happens afterwards. */
    ~SimulatedController();

    /** Takes effect from the next message on; also re-arms the vanishing. */
    void setFaultPlan (const FaultPlan& plan);

    /** Pulls the cable: its ports vanish, a pending restart is cancelled. */
    void unplug();

    /** Plugs it (back) in, in normal mode or straight in its boot-loader, with fresh ports. A unit
        whose application is incomplete (ControllerConfig::completeApplicationSize) comes up in its
        boot-loader either way. */
    void plugIn (Mode mode = Mode::normal);

    /** Switches it off and on again: the same as unplugging it and plugging it back in. */
    void powerCycle();

    /** Sends a reply nobody asked for, now, on its current port; false when it has none. */
    bool sendUnsolicitedReply (juce::uint8 code, ReplyForm form = ReplyForm::noteOn);

    Mode getMode() const;
    ControllerReport getReport() const;
    juce::Result writeReport (const juce::File& file) const;

    /** Blocks until the condition holds for a report, or the timeout ran out (false). */
    bool waitFor (const std::function<bool (const ControllerReport&)>& condition, int timeoutMs = kSafetyTimeoutMs) const;
    bool waitForMode (Mode mode, int timeoutMs = kSafetyTimeoutMs) const;

    const ControllerConfig& getConfig() const noexcept;

private:
    std::shared_ptr<ControllerCore> core;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedController)
};

} // namespace zentor::sim
