#include "TestImages.h"
#include "UploadFixture.h"

using namespace zentor;
using namespace zentor::testing;

// Where each fixed pause falls, between named events: the frames and their messages, the stages,
// the message boxes and the wizard's state at each pause. A pause moved to another place, or two
// pauses swapped, changes what stands around it, even when the two are equally long.

namespace
{

/** The system's ports as the app sees them, with every message sent noted in a timeline. */
class RecordingPorts final : public MidiPorts
{
public:
    RecordingPorts (MidiPorts& portsToUse, juce::StringArray& timelineToUse)
        : ports (portsToUse),
          timeline (timelineToUse)
    {
    }

    MidiPortList getInputs() override { return ports.getInputs(); }
    MidiPortList getOutputs() override { return ports.getOutputs(); }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        return ports.openInput (identifier, callback);
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        struct RecordingOutput final : public MidiOutputPort
        {
            RecordingOutput (std::unique_ptr<MidiOutputPort> outputToUse, juce::StringArray& timelineToUse)
                : output (std::move (outputToUse)),
                  timeline (timelineToUse)
            {
            }

            void sendMessageNow (const juce::MidiMessage& message) override
            {
                timeline.add ("send");
                output->sendMessageNow (message);
            }

            std::unique_ptr<MidiOutputPort> output;
            juce::StringArray& timeline;
        };

        auto output = ports.openOutput (identifier);
        return output != nullptr ? std::make_unique<RecordingOutput> (std::move (output), timeline) : nullptr;
    }

private:
    MidiPorts& ports;
    juce::StringArray& timeline;
};

/** The timeline with runs of equal entries folded: "send x530". */
juce::StringArray folded (const juce::StringArray& timeline)
{
    juce::StringArray result;

    for (int i = 0; i < timeline.size();)
    {
        int run = 1;

        while (i + run < timeline.size() && timeline[i + run] == timeline[i])
            ++run;

        // A frame's messages with their pauses fold as pairs: "pause 1, send" x17.
        if (run == 1 && i + 3 < timeline.size() && timeline[i].startsWith ("pause") && timeline[i + 1] == "send"
            && timeline[i + 2] == timeline[i] && timeline[i + 3] == "send")
        {
            int pairs = 1;

            while (i + 2 * pairs + 1 < timeline.size() && timeline[i + 2 * pairs] == timeline[i] && timeline[i + 2 * pairs + 1] == "send")
                ++pairs;

            result.add ("(" + timeline[i] + ", send) x" + juce::String (pairs));
            i += 2 * pairs;
            continue;
        }

        result.add (run > 1 ? timeline[i] + " x" + juce::String (run) : timeline[i]);
        i += run;
    }

    return result;
}

struct Pauses : public UploadFixture
{
    Pauses()
    {
        clock.onPause = [this] (int ms)
        { timeline.add ("pause " + juce::String (ms) + (noteState != nullptr ? " " + noteState() : juce::String())); };
    }

    juce::StringArray timeline;
    RecordingPorts recordingPorts { ports, timeline };
    std::function<juce::String()> noteState;
};

/** Notes the stages as the status line would show them. */
class StageNotes final : public UploadObserver
{
public:
    explicit StageNotes (juce::StringArray& timelineToUse)
        : timeline (timelineToUse)
    {
    }

    void uploadStageReached (UploadStage stage) override { timeline.add (uploadStageText (stage)); }
    void uploadProgressed (int, int) override {}

private:
    juce::StringArray& timeline;
};

} // namespace

TEST_F (Pauses, EachFrameOfTheSessionHasItsOwnPauseBeforeEachMessage)
{
    plugInBootloader();
    StageNotes stages (timeline);
    UploadSession session (recordingPorts, clock, kSupportedProductId, stages);
    session.openPorts (kBootloaderPort);
    const auto image = makeImage (1024); // two blocks
    session.setImage (juce::MemoryBlock (image.data(), image.size()));

    ASSERT_EQ (session.uploadFirmware(), std::nullopt);

    // 1 ms before each message of the connect and erase frames, none within or between the blocks,
    // 2 ms before each message of the reset frame.
    EXPECT_EQ (folded (timeline), juce::StringArray ({ "Connecting...", "(pause 1, send) x17", "Erasing...", "(pause 1, send) x17", "Installing...", "send x1060", "Resetting...", "(pause 2, send) x17" }));
}

TEST_F (Pauses, TheUpgradeStepPausesBeforeAndAfterItsBoxAndOnItsWayBackToTheStart)
{
    struct Case
    {
        const char* what;
        bool succeeds;
        juce::StringArray expected;
    };

    // clang-format off
    const Case cases[] {
        { "success", true, { "session", "pause 800 [step 3, Resetting..., names kept]",
                             "box Firmware Upgrade Success",
                             "pause 600 [step 3, Firmware Upgrade, names kept]",
                             "pause 300 [step 4, Firmware Upgrade, names kept]",
                             "pause 600 [step -1, Firmware Upgrade, names kept]",
                             "end [step -1, Firmware Upgrade, names cleared]" } },
        { "failure", false, { "session", "pause 800 [step 3, Installing..., names kept]",
                              "box Firmware Upgrade Error",
                              "pause 300 [step 3, Firmware Upgrade, names kept]",
                              "pause 600 [step -1, Firmware Upgrade, names kept]",
                              "end [step -1, Firmware Upgrade, names cleared]" } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        wizard.reset();
        timeline.clear();

        sim::FaultPlan plan;

        if (! c.succeeds)
            plan.replyFaults.push_back (sim::FaultPlan::noReplyTo (sim::FrameKind::block, 0));

        plugInBootloader (plan);
        Platform recordingPlatform { recordingPorts, prompts, clock, upgradeLock, "https://127.0.0.1:1/" };
        wizard = std::make_unique<FirmwareUpgradeComponent> (kSupportedProductId, true, recordingPlatform);
        prompts.chooseDeviceNamed (kBootloaderPort);
        wizard->activateClicked();
        loadImageFile (*wizard->getMidiInputHandler(), writeImage (makeImage (600)));

        noteState = [this]
        {
            return "[step " + juce::String (wizard->getCurrentStep()) + ", " + wizard->getStatusText() + ", names "
                + (wizard->getBootloaderDeviceName().isNotEmpty() ? "kept" : "cleared") + "]";
        };
        prompts.onMessageBox = [this] (const ScriptedPrompts::Shown& box)
        { timeline.add ("box " + box.title); };

        timeline.clear();
        wizard->upgradeClicked();
        timeline.add ("end " + noteState());
        noteState = nullptr;
        prompts.onMessageBox = nullptr;

        // The session's own frames and pauses stand for one event here.
        juce::StringArray events { "session" };

        for (const auto& entry : timeline)
            if (entry != "send" && ! entry.startsWith ("pause 1 ") && ! entry.startsWith ("pause 2 "))
                events.add (entry);

        EXPECT_EQ (events, c.expected);
        wizard.reset();
        unit.reset();
    }
}
