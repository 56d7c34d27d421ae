#pragma once

#include "BootloaderDecoder.h"
#include "ControllerMessages.h"

#include <vector>

namespace zentor::sim
{

/** One way the boot-loader misbehaves in answering frames. Only the answer is affected: the frame
    itself is still carried out, so a block whose reply is dropped is written all the same (use
    FaultPlan::vanishInBlock for a block that never lands). */
struct ReplyFault
{
    static constexpr int kEvery = -1;

    enum class Action
    {
        drop,            // no reply at all
        delay,           // the reply comes delayMs late
        asControlChange, // the reply travels as B0 code 40
        asOneByte,       // a one-byte message (FE) instead of the reply
        duplicate,       // the reply comes twice
        stray,           // after the reply, an extra one carrying `code`
        wrongCode        // the reply carries `code` instead of the right one
    };

    /** Which frames: their kind, and for blocks the block number, for other frames which
        occurrence of that kind since the unit was created (0 = the first); kEvery = all of them. */
    FrameKind frame = FrameKind::block;
    int index = kEvery;

    Action action = Action::drop;
    int delayMs = 0;
    juce::uint8 code = 0x05;

    bool matches (FrameKind kind, int frameIndex) const noexcept;
};

/** Everything a simulated controller can be told to get wrong, or slow. */
struct FaultPlan
{
    std::vector<ReplyFault> replyFaults;

    /** Time before the answer to a connect, erase or reset frame. */
    int commandServiceMs = 0;

    /** Time before the answer to a block frame, like a flash write (e.g. 10 ms). */
    int blockServiceMs = 0;

    /** The unit is unplugged while block vanishInBlock arrives, once vanishAfterBytes of its
        530 bytes are in (1 to 530; at 530 the whole block is in but not yet written or answered).
        -1: never. */
    int vanishInBlock = -1;
    int vanishAfterBytes = 1;

    /** Shorthands for the common cases. */
    static ReplyFault noReplyTo (FrameKind kind, int index = ReplyFault::kEvery);
    static ReplyFault lateReplyTo (FrameKind kind, int index, int delayMs);
};

/** One message the boot-loader sends in answer to a frame, after its delay. */
struct PlannedReply
{
    juce::MidiMessage message;
    int delayMs = 0;
    /** The code the app reads from it, or -1 for a message too short to carry one. */
    int code = -1;
};

/** The replies that answer a frame under the plan: none, one, or several. */
std::vector<PlannedReply> planReplies (const FaultPlan& plan, FrameKind kind, int frameIndex, juce::uint8 replyCode);

} // namespace zentor::sim
