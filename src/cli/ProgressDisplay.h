#pragma once

#include "../device/UploadObserver.h"

namespace zentor
{

/** Shows how an upgrade goes. On a terminal: one line redrawn in place with a bar, the stage, the
    percentage and the speed. Elsewhere (a log, a pipe): one plain line per stage. */
class ProgressDisplay final : public UploadObserver
{
public:
    ProgressDisplay (juce::OutputStream& stream, bool drawBar);

    /** A stage of the command's own, outside the session ("Waiting for the boot-loader..."). */
    void showStage (const juce::String& stage);

    /** Ends a bar in progress, so that what follows starts on a line of its own. */
    void finishLine();

    void uploadStageReached (UploadStage stage) override;
    void uploadProgressed (int done, int total) override;

    /** The stages in the order they were reached, for the result document. */
    const juce::StringArray& getStages() const noexcept { return stages; }

private:
    void drawBar (bool force);

    juce::OutputStream& out;
    const bool barMode;
    bool lineOpen = false;

    juce::String status;
    int done = 0;
    int total = 0;
    double installStartMs = 0.0;
    double lastDrawMs = 0.0;
    juce::StringArray stages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressDisplay)
};

} // namespace zentor
