/*
 * Joins decoder, session and virtual ports into one unit that answers the app, goes away and comes
 * back. In boot-loader mode a message passes through the decoder, a finished frame through the
 * session, and an accepted frame sends the planned replies. Mode and port change in goAway and
 * comeUpIn, which both raise the generation. Delayed restarts hold a weak pointer and the
 * generation they were queued under, and do nothing once it has changed. The public calls take the
 * lock, which is not recursive, so the private helpers must not take it again.
 */
#include "ControllerCore.h"

#include <chrono>

namespace zentor::sim
{

// The unit starts unplugged. comeUpIn calls shared_from_this, so the object must already belong to
// a shared_ptr before plugIn is called.
ControllerCore::ControllerCore (VirtualMidiPorts& portsToUse, const ControllerConfig& configToUse)
    : ports (portsToUse),
      config (configToUse),
      decoder (std::make_unique<BootloaderDecoder>()),
      session (eraseParameterOf (configToUse.productId), configToUse.initialFlashFill,
               configToUse.completeApplicationSize, configToUse.startsErased)
{
}

//==============================================================================
void ControllerCore::handleMessageFromApp (EndpointId from, const juce::MidiMessage& message)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        // A message still on its way from a port of an earlier life is lost, as on a real bus.
        if (retired || from != endpoint)
            return;

        if (mode == ControllerMode::normal)
            handleNormalMessage (message);
        else if (mode == ControllerMode::bootloader)
            handleBootloaderMessage (message);
    }

    changed.notify_all();
}

void ControllerCore::handleNormalMessage (const juce::MidiMessage& message)
{
    if (! hasBytes (message, enterUpgradeModeBytes (config.productId)))
    {
        record.ignoredMessages.add (toHexString (message));
        return;
    }

    ++record.enterUpgradeMessages;

    // With bootloaderNeverAppears no return is scheduled: the unit stays in restarting mode
    // without a port, and restartPending stays false, until plugIn is called.
    if (config.bootloaderNeverAppears)
        goAway (ControllerMode::restarting);
    else
        restartInto (ControllerMode::bootloader, config.restartTimeMs);
}

void ControllerCore::handleBootloaderMessage (const juce::MidiMessage& message)
{
    const auto byte = frameByteOf (message);
    auto outcome = BootloaderDecoder::Outcome::incomplete;

    if (byte < 0)
    {
        outcome = decoder->reject ("not a frame byte: " + toHexString (message));
    }
    else
    {
        ++record.bytesReceived;
        outcome = decoder->feed (static_cast<juce::uint8> (byte));

        // Asked after the byte was fed, so that it counts, but before the outcome is used. With
        // vanishAfterBytes 530 the unit goes as the block's last byte arrives, and that block is
        // neither written nor answered.
        if (shouldVanishNow())
        {
            vanishDone = true;
            goAway (ControllerMode::unplugged);
            return;
        }
    }

    if (outcome == BootloaderDecoder::Outcome::error)
        record.protocolErrors.add (decoder->getError());
    else if (outcome == BootloaderDecoder::Outcome::frame)
        handleFrame (decoder->getFrame());
}

// Fires once per fault plan. The first test matters because getExpectedBlock gives -1 before the
// erase, which a vanishInBlock of -1 would match. The hunting test is needed because the byte
// count is then just the length of a run of 0x55.
bool ControllerCore::shouldVanishNow() const noexcept
{
    return faults.vanishInBlock >= 0
        && ! vanishDone
        && ! decoder->isHunting()
        && session.getExpectedBlock() == faults.vanishInBlock
        && decoder->getBytesIntoFrame() == faults.vanishAfterBytes;
}

void ControllerCore::handleFrame (const BootloaderDecoder::Frame& frame)
{
    const auto outcome = session.handle (frame);

    if (! outcome.accepted)
    {
        record.protocolErrors.add (outcome.error);
        return;
    }

    // For command frames this is how many of the same kind were accepted before, counted from 0;
    // for blocks it is the block number.
    int index = 0;

    // clang-format off
    switch (frame.kind)
    {
        case FrameKind::connect:  index = record.connectFrames++; break;
        case FrameKind::erase:    index = record.eraseFrames++; break;
        case FrameKind::reset:    index = record.resetFrames++; record.resetPortNames.add (portName); break;
        case FrameKind::block:    index = frame.parameter; record.blocksWritten.push_back (index); break;
    }
    // clang-format on

    int lastDelayMs = 0;

    for (const auto& reply : planReplies (faults, frame.kind, index, outcome.replyCode))
    {
        ports.sendToApp (endpoint, reply.message, reply.delayMs);
        record.repliesSent.push_back (reply.code);
        // The longest delay, not the sum, sets when a reset may take the port away: replies at 0
        // and 40 ms give 40.
        lastDelayMs = juce::jmax (lastDelayMs, reply.delayMs);
    }

    if (frame.kind == FrameKind::reset)
        restartAfterReset (lastDelayMs);
}

//==============================================================================
void ControllerCore::comeUpIn (ControllerMode newMode)
{
    // Expects the old endpoint to be gone already, as goAway leaves it; otherwise its number would
    // be overwritten below without being unplugged.
    ++generation;
    restartPending = false;
    mode = newMode;
    portName = newMode == ControllerMode::bootloader ? config.upgradePortName : config.productPortName;

    if (newMode == ControllerMode::bootloader)
    {
        // A new decoder drops any half-received frame and any hunt left from the earlier life,
        // while the session keeps its flash.
        decoder = std::make_unique<BootloaderDecoder>();
        session.restart();
        ++record.bootloaderStarts;
    }
    else
    {
        ++record.normalStarts;
    }

    auto layout = EndpointLayout::named (portName);
    layout.exclusiveOutput = config.exclusiveOutputs;
    layout.socket = config.socket;
    endpoint = ports.plugIn (layout, shared_from_this());
}

void ControllerCore::goAway (ControllerMode newMode)
{
    // Overtakes restarts queued earlier, even when the unit had no port to lose.
    ++generation;

    // Going away in order to restart keeps the flag, as the unit is still due back.
    if (newMode == ControllerMode::unplugged)
        restartPending = false;

    if (endpoint != 0)
        ports.unplug (endpoint);

    endpoint = 0;
    portName = {};
    mode = newMode;
}

void ControllerCore::restartInto (ControllerMode target, int afterMs)
{
    goAway (ControllerMode::restarting);
    restartPending = true;

    // The generation is captured after goAway has raised it. If goAway moves it from 4 to 5, the
    // callback expects 5, and an unplug in the meantime makes it 6, so the callback returns
    // without effect.
    auto comeUp = [weak = weak_from_this(), expected = generation, target]
    {
        if (auto core = weak.lock())
        {
            {
                const std::lock_guard<std::mutex> guard (core->lock);

                if (core->retired || core->generation != expected)
                    return;

                core->comeUpIn (target);
            }

            core->changed.notify_all();
        }
    };

    ports.callAfter (afterMs, std::move (comeUp));
}

void ControllerCore::restartAfterReset (int afterMs)
{
    // The generation is not raised yet, so the unit keeps its port and still takes messages until
    // the callback runs. If a second reset queues another callback, the first to run raises the
    // generation and the other does nothing.
    restartPending = true;

    // Queued after the reset's replies, so they leave through the boot-loader's port before it goes.
    auto restart = [weak = weak_from_this(), expected = generation]
    {
        if (auto core = weak.lock())
        {
            {
                const std::lock_guard<std::mutex> guard (core->lock);

                if (core->retired || core->generation != expected)
                    return;

                core->restartInto (core->startupMode(), core->config.restartTimeMs);
            }

            core->changed.notify_all();
        }
    };

    ports.callAfter (afterMs, std::move (restart));
}

//==============================================================================
ControllerMode ControllerCore::startupMode() const noexcept
{
    // A boot-loader that finds no complete application stays in charge.
    return session.isApplicationComplete() ? ControllerMode::normal : ControllerMode::bootloader;
}

void ControllerCore::plugIn (ControllerMode newMode)
{
    jassert (newMode == ControllerMode::normal || newMode == ControllerMode::bootloader);

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (retired)
            return;

        // Unplugs a unit that is still plugged in and cancels its pending restarts, so two ports
        // never exist side by side.
        goAway (ControllerMode::unplugged);
        comeUpIn (newMode == ControllerMode::normal ? startupMode() : newMode);
    }

    changed.notify_all();
}

void ControllerCore::unplug()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        goAway (ControllerMode::unplugged);
    }

    changed.notify_all();
}

void ControllerCore::retire()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The flag makes this final: plugIn returns early from now on, and late messages and
        // callbacks are dropped.
        retired = true;
        goAway (ControllerMode::unplugged);
    }

    changed.notify_all();
}

void ControllerCore::setFaultPlan (const FaultPlan& plan)
{
    const std::lock_guard<std::mutex> guard (lock);
    faults = plan;
    // Arms the vanishing again, so a new plan can fire even if the last one already did.
    vanishDone = false;
}

bool ControllerCore::sendUnsolicitedReply (juce::uint8 code, ReplyForm form)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (endpoint == 0)
        return false;

    ports.sendToApp (endpoint, replyMessage (code, form));
    // A one-byte reply is noted as -1 instead of its code. Nothing is notified here, so a waitFor
    // in progress sees the new entry at its next look.
    record.repliesSent.push_back (form == ReplyForm::oneByte ? -1 : int (code));
    return true;
}

//==============================================================================
ControllerMode ControllerCore::getMode() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return mode;
}

// Counters and lists are kept in record as events happen; the other values are read from the live
// members, so they match the moment of the call.
ControllerReport ControllerCore::snapshot() const
{
    auto report = record;
    report.mode = mode;
    report.portName = portName;
    report.flash = session.getFlash();
    report.highestWrittenAddress = session.getHighestWrittenAddress();
    report.applicationComplete = session.isApplicationComplete();
    report.restartPending = restartPending;
    return report;
}

ControllerReport ControllerCore::getReport() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return snapshot();
}

bool ControllerCore::waitFor (const std::function<bool (const ControllerReport&)>& condition, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    // The condition is tested before the deadline, so it gets at least one look even with a
    // timeout of 0.
    for (;;)
    {
        std::unique_lock<std::mutex> guard (lock);
        const auto report = snapshot();
        guard.unlock();

        // Looked at without the lock, so the condition may ask anything of anyone.
        if (condition (report))
            return true;

        const auto now = std::chrono::steady_clock::now();

        if (now >= deadline)
            return false;

        // Woken by every event; the short slice also catches counts that change without one.
        guard.lock();
        // A notification sent while the lock was free is missed, and the 5 ms slice limits what
        // that costs. With 3 ms left, the wait ends at the deadline instead, and the condition is
        // tested once more.
        changed.wait_until (guard, juce::jmin (deadline, now + std::chrono::milliseconds (5)));
    }
}

} // namespace zentor::sim
