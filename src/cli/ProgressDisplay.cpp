/*
 * Shows an upgrade's progress on a stream, with the upload either as a bar redrawn in place or as
 * a text line per stage, and records when each stage began. Stage changes go through begin, which
 * adds to stages and writes to the journal; a stage's length is derived later from the start of
 * the next. Progress calls update the counters that drawBar turns into a bar, a percentage and a
 * writing speed.
 */
#include "ProgressDisplay.h"

#include "../upgrade/Journal.h"

namespace zentor
{
namespace
{

constexpr int kBarWidth = 30;
constexpr double kRedrawIntervalMs = 100.0;

} // namespace

ProgressDisplay::ProgressDisplay (juce::OutputStream& stream, bool drawBarInPlace, Clock& clockToUse)
    : clock (clockToUse),
      out (stream),
      barMode (drawBarInPlace)
{
}

void ProgressDisplay::begin (UpgradeStage stage)
{
    stages.push_back ({ upgradeStageKey (stage), upgradeStageText (stage), clock.now() });
    Journal (log).stage (stage);
}

void ProgressDisplay::showStage (UpgradeStage stage)
{
    finishLine();
    begin (stage);
    out << upgradeStageText (stage) << "\n";
    out.flush();
}

void ProgressDisplay::finishLine()
{
    if (! barLine.isOpen())
        return;

    // Forced, so that the line left on screen shows the latest figures even if they came within
    // the redraw interval.
    drawBar (true);
    barLine.end();
}

void ProgressDisplay::uploadStageReached (UploadStage stage)
{
    status = upgradeStageText (upgradeStageOf (stage));
    begin (upgradeStageOf (stage));
    writing = stage == UploadStage::installing;
    // -1 marks that no sample has been taken; the next progress call in the installing stage sets
    // the starting point for the speed.
    firstSampleDone = -1;

    if (barMode)
    {
        drawBar (true);
        return;
    }

    out << status << "\n";
    out.flush();
}

void ProgressDisplay::uploadProgressed (int doneSoFar, int totalToDo)
{
    done = doneSoFar;
    total = totalToDo;

    if (writing && firstSampleDone < 0)
    {
        firstSampleDone = done;
        firstSampleMs = clock.now();
    }

    if (barMode)
        drawBar (false);
}

double ProgressDisplay::secondsOf (size_t index) const
{
    // The last stage has no successor, so its time runs up to now and grows from call to call.
    const auto end = index + 1 < stages.size() ? stages[index + 1].startedMs : clock.now();
    return (end - stages[index].startedMs) / 1000.0;
}

juce::var ProgressDisplay::getStages() const
{
    juce::Array<juce::var> list;

    for (size_t i = 0; i < stages.size(); ++i)
    {
        auto* stage = new juce::DynamicObject();
        stage->setProperty ("key", stages[i].key);
        stage->setProperty ("text", stages[i].text);
        stage->setProperty ("seconds", secondsOf (i));
        list.add (juce::var (stage));
    }

    return list;
}

juce::StringArray ProgressDisplay::describeStageTimes() const
{
    juce::StringArray lines;

    for (size_t i = 0; i < stages.size(); ++i)
        lines.add (stages[i].key + " " + juce::String (secondsOf (i), 3) + " s");

    return lines;
}

void ProgressDisplay::drawBar (bool force)
{
    const auto now = clock.now();

    if (! force && now - lastDrawMs < kRedrawIntervalMs)
        return;

    lastDrawMs = now;

    // After the last block of an image that is not a whole number of blocks, done lies beyond total.
    const auto fraction = total > 0 ? juce::jlimit (0.0, 1.0, static_cast<double> (done) / total) : 0.0;
    // A third done gives 10 filled places, 20 dashes and 33%.
    const auto filled = juce::roundToInt (fraction * kBarWidth);

    juce::String line ("[");
    line << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", kBarWidth - filled) << "] "
         << juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) << "%  " << status.paddedRight (' ', 14);

    if (writing && firstSampleDone >= 0 && done > firstSampleDone && now > firstSampleMs)
    {
        // Measured from the first sample, not from the stage's start: 4096 bytes then and 20480
        // two seconds later give 8192 bytes per second, shown as 8.0 KiB/s.
        const auto bytesPerSecond = (juce::jmin (done, total) - firstSampleDone) / ((now - firstSampleMs) / 1000.0);
        line << "  " << juce::String (bytesPerSecond / 1024.0, 1) << " KiB/s";
    }

    barLine.draw (line);
}

} // namespace zentor
