/*
 * Works out which replies answer a frame once the planned faults are applied. planReplies() starts
 * from one correct Note On reply, lets each matching fault change it in list order, and only then
 * builds the messages.
 */
#include "FaultPlan.h"

namespace zentor::sim
{

bool ReplyFault::matches (FrameKind kind, int frameIndex) const noexcept
{
    return frame == kind && (index == kEvery || index == frameIndex);
}

ReplyFault FaultPlan::noReplyTo (FrameKind kind, int index)
{
    ReplyFault fault;
    fault.frame = kind;
    fault.index = index;
    fault.action = ReplyFault::Action::drop;
    return fault;
}

ReplyFault FaultPlan::lateReplyTo (FrameKind kind, int index, int delayMs)
{
    ReplyFault fault;
    fault.frame = kind;
    fault.index = index;
    fault.action = ReplyFault::Action::delay;
    fault.delayMs = delayMs;
    return fault;
}

std::vector<PlannedReply> planReplies (const FaultPlan& plan, FrameKind kind, int frameIndex, juce::uint8 replyCode)
{
    // Delays add up: a block service time of 10 ms with matching delays of 200 and 50 gives 260
    // ms. For the form and the code, the last matching fault wins.
    auto delayMs = kind == FrameKind::block ? plan.blockServiceMs : plan.commandServiceMs;
    auto form = ReplyForm::noteOn;
    auto code = replyCode;
    int copies = 1;
    std::vector<juce::uint8> strays;

    for (const auto& fault : plan.replyFaults)
    {
        if (! fault.matches (kind, frameIndex))
            continue;

        // clang-format off
        switch (fault.action)
        {
            // Ends the planning at once, so strays and duplicates gathered from earlier faults are
            // lost too.
            case ReplyFault::Action::drop:             return {};
            case ReplyFault::Action::delay:            delayMs += fault.delayMs; break;
            case ReplyFault::Action::asControlChange:  form = ReplyForm::controlChange; break;
            case ReplyFault::Action::asOneByte:        form = ReplyForm::oneByte; break;
            case ReplyFault::Action::duplicate:        ++copies; break;
            case ReplyFault::Action::stray:            strays.push_back (fault.code); break;
            case ReplyFault::Action::wrongCode:        code = fault.code; break;
        }
        // clang-format on
    }

    std::vector<PlannedReply> replies;

    // Two matching duplicate faults make three copies, all with the same delay and code.
    for (int i = 0; i < copies; ++i)
        replies.push_back ({ replyMessage (code, form), delayMs, form == ReplyForm::oneByte ? -1 : int (code) });

    // Strays keep the Note On form even when a fault changed the form of the real reply.
    for (auto strayCode : strays)
        replies.push_back ({ replyMessage (strayCode, ReplyForm::noteOn), delayMs, int (strayCode) });

    return replies;
}

} // namespace zentor::sim
