#include "TestClock.h"
#include "device/UploadSession.h"
#include "simulator/VirtualMidiPorts.h"

#include <gtest/gtest.h>

#include <map>

using namespace zentor;

namespace
{

constexpr const char* kPortName = "Zentor firmware upgrade";

/** Each poll of the message loop is one step of a script that decides when the boot-loader's
    reply arrives: in which poll of which frame's wait. It runs on a clock that never waits. */
class ReplyScript
{
public:
    struct Frame
    {
        juce::String kind; // "connect", "erase", "block", "reset"
        int block = -1;
    };

    /** (frame, poll number within that frame's wait, from 1) -> whether the reply comes in that poll. */
    std::function<bool (const Frame&, int)> repliesAt;

    /** The erase frame's reply arrives while the frame is still being sent. */
    bool eraseRepliedBeforeItsWait = false;

    sim::VirtualMidiPorts* ports = nullptr;
    UploadSession* session = nullptr;
    std::map<juce::String, int> pollsPerFrame;

    /** Forgets what was sent, for a new session on the same ports. */
    void startOver()
    {
        ports->clearSentMessages();
        pollsPerFrame.clear();
        lastSent = -1;
    }

    /** A pause before one of a frame's messages. */
    void paused()
    {
        if (eraseRepliedBeforeItsWait && sentCount() == 33)
            reply (0x00);
    }

    /** A poll of the message loop. */
    void polled()
    {
        const auto sent = sentCount();

        if (sent != lastSent)
        {
            lastSent = sent;
            pollInWait = 0;
        }

        const auto frame = frameAt (sent);
        ++pollsPerFrame[frame.kind + (frame.block >= 0 ? juce::String (frame.block) : juce::String())];

        if (repliesAt != nullptr && repliesAt (frame, ++pollInWait))
            reply (codeOf (frame));
    }

private:
    int sentCount() const { return ports->countSentMessages (kPortName); }

    static Frame frameAt (int sent)
    {
        if (sent <= 17)
            return { "connect" };
        if (sent <= 34)
            return { "erase" };

        const auto afterErase = sent - 34;

        if (afterErase % 530 == 0)
            return { "block", afterErase / 530 - 1 };

        return { "reset" };
    }

    static juce::uint8 codeOf (const Frame& frame)
    {
        if (frame.kind == "connect")
            return 0x7F;
        if (frame.kind == "erase")
            return 0x00;
        if (frame.kind == "block")
            return 0x01;
        return 0x02;
    }

    void reply (juce::uint8 code) { session->handleIncomingMidiMessage (nullptr, juce::MidiMessage (0x9F, code, 0)); }

    int lastSent = -1;
    int pollInWait = 0;
};

/** The session's reports are not what these tests look at. */
struct Unobserved final : public UploadObserver
{
    void uploadStageReached (UploadStage) override {}
    void uploadProgressed (int, int) override {}
};

struct PollBudget : public ::testing::Test
{
    PollBudget()
    {
        ports.addPort (kPortName); // a boot-loader port whose replies the script makes
        script.ports = &ports;
        script.session = &session;
        clock.onPause = [this] (int)
        { script.paused(); };
        clock.onPoll = [this]
        { script.polled(); };
        session.openPorts (kPortName);
        juce::MemoryBlock image (63487);
        image.fillWith (0x42);
        session.setImage (image);
    }

    /** The session's failure as a person reads it; nothing when it flashed. */
    juce::String upload()
    {
        const auto failure = session.uploadFirmware();
        return failure.has_value() ? juce::String (deviceFailureText (*failure)) : juce::String();
    }

    sim::VirtualMidiPorts ports;
    ReplyScript script;
    zentor::testing::TestClock clock { 0 };
    Unobserved observer;
    UploadSession session { ports, clock, kSupportedProductId, observer };
};

} // namespace

TEST_F (PollBudget, ABlockWithoutReplyGetsPhaseAThenThirtyMorePolls)
{
    script.eraseRepliedBeforeItsWait = true; // the erase wait leaves the count at 0
    script.repliesAt = [] (const auto& frame, int poll)
    { return frame.kind == "connect" && poll == 1; };

    EXPECT_EQ (upload(), "Could not write new firmware");
    EXPECT_EQ (script.pollsPerFrame["erase"], 0);
    EXPECT_EQ (script.pollsPerFrame["block0"], 180 + 30);
}

TEST_F (PollBudget, PhaseAContinuesFromTheCountThePreviousWaitLeft)
{
    script.repliesAt = [] (const auto& frame, int poll)
    { return (frame.kind == "connect" || frame.kind == "erase") && poll == 1; };

    EXPECT_EQ (upload(), "Could not write new firmware");
    EXPECT_EQ (script.pollsPerFrame["erase"], 1);
    EXPECT_EQ (script.pollsPerFrame["block0"], 179 + 30);
}

TEST_F (PollBudget, AStrayReplyBeforeAFrameIsSentDoesNotAnswerIt)
{
    // While the connect wait runs, a stray message with the erase reply's code comes in; the erase
    // frame itself is never answered. The erase must be waited for, not taken as done.
    script.repliesAt = [this] (const auto& frame, int poll)
    {
        if (frame.kind == "connect" && poll == 1)
            session.handleIncomingMidiMessage (nullptr, juce::MidiMessage (0x9F, 0x00, 0));

        return frame.kind == "connect" && poll == 2;
    };

    EXPECT_EQ (upload(), "Could not erase existing firmware");
    EXPECT_EQ (script.pollsPerFrame["erase"], 180);
    EXPECT_EQ (script.pollsPerFrame.count ("block0"), 0u) << "no block goes over flash that was not erased";
}

TEST_F (PollBudget, CommandWaitsEachHave180Polls)
{
    const struct
    {
        const char* silentFrame;
        const char* message;
    } cases[] {
        { "connect", "Could not connect to hardware" },
        { "erase", "Could not erase existing firmware" },
        { "reset", "Could not reset the device" },
    };

    for (const auto& c : cases)
    {
        script.startOver();
        script.repliesAt = [&] (const auto& frame, int poll)
        { return frame.kind != c.silentFrame && poll == 1; };

        EXPECT_EQ (upload(), c.message);
        EXPECT_EQ (script.pollsPerFrame[c.silentFrame], 180) << c.silentFrame;

        // The failed session left the ports open; a second one starts from a clean count.
        ASSERT_TRUE (session.arePortsOpen());
    }
}

TEST_F (PollBudget, ConsecutiveBlocksShareOneBudgetAndTheBlockThatExhaustsItGetsThirtyMore)
{
    // Every block is answered in the second poll of its wait, so the count grows by two per block,
    // but block 10 takes 35 polls, well inside the budget: the erase wait leaves 1, block 9 ends at
    // 21, block 10 at 56, block 71 at 178, and block 72 reaches 180 in its second poll. It then
    // gets 30 more polls; a reply in the last of them still counts, as in every other wait.
    constexpr int kNever = -1;
    const struct
    {
        int block72ReplyPoll;
        bool succeeds;
        int block72Polls;
    } cases[] {
        { 25, true, 25 },     // 2 polls of phase A, 23 of the 30 that follow
        { 31, true, 31 },     // the 29th of the 30
        { 32, true, 2 + 30 }, // the 30th: the block was written, the last look sees it
        { kNever, false, 2 + 30 },
    };

    for (const auto& c : cases)
    {
        script.startOver();
        script.repliesAt = [&c] (const auto& frame, int poll)
        {
            if (frame.kind != "block")
                return poll == 1;

            if (frame.block == 10)
                return poll == 35;

            if (frame.block == 72)
                return poll == c.block72ReplyPoll;

            return poll == 2;
        };

        const auto failure = upload();
        EXPECT_EQ (failure.isEmpty(), c.succeeds) << c.block72ReplyPoll << ": " << failure;
        EXPECT_EQ (script.pollsPerFrame["block10"], 35);
        EXPECT_EQ (script.pollsPerFrame["block72"], c.block72Polls);

        if (c.succeeds)
        {
            EXPECT_EQ (script.pollsPerFrame["block123"], 2);
            EXPECT_EQ (script.pollsPerFrame["reset"], 1);
        }
        else
        {
            EXPECT_EQ (failure, "Could not write new firmware");
            EXPECT_EQ (script.pollsPerFrame.count ("block73"), 0u);
        }
    }
}
