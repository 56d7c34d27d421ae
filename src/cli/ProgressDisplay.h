#pragma once

#include "../device/UpgradeLog.h"
#include "../device/UploadObserver.h"
#include "../platform/Clock.h"
#include "../upgrade/UpgradeStage.h"
#include "InPlaceLine.h"

#include <vector>

namespace zentor
{

/** Shows how an upgrade goes. On a terminal: one line redrawn in place with a bar, the stage, the
    percentage and the speed. Elsewhere (a log, a pipe): one plain line per stage. Every stage is
    noted with its time, for the result document, --verbose and the upgrade's log. */
class ProgressDisplay final : public UploadObserver
{
public:
    ProgressDisplay (juce::OutputStream& stream, bool drawBar, Clock& clock = systemClock());

    /** The log that notes each stage as it is reached (or none). */
    void setLog (UpgradeLog* logToUse) noexcept { log = logToUse; }

    /** A stage of the command's own, outside the session. */
    void showStage (UpgradeStage stage);

    /** Ends a bar in progress, so that what follows starts on a line of its own. */
    void finishLine();

    void uploadStageReached (UploadStage stage) override;
    void uploadProgressed (int done, int total) override;

    /** The stages in the order they were reached: key, display text, seconds it lasted (until the
        next began, or until now). */
    juce::var getStages() const;

    /** "connect 0.021 s" per stage, for --verbose. */
    juce::StringArray describeStageTimes() const;

private:
    struct Reached
    {
        juce::String key;
        juce::String text;
        double startedMs;
    };

    void begin (UpgradeStage stage);
    void drawBar (bool force);
    double secondsOf (size_t index) const;

    Clock& clock;
    juce::OutputStream& out;
    const bool barMode;
    InPlaceLine barLine { out };
    UpgradeLog* log = nullptr;

    juce::String status;
    int done = 0;
    int total = 0;
    double lastDrawMs = 0.0;

    /** The speed is the write's alone, measured from its first progress report on: none before a
        second report, and none outside the write. */
    bool writing = false;
    int firstSampleDone = -1;
    double firstSampleMs = 0.0;
    std::vector<Reached> stages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressDisplay)
};

} // namespace zentor
