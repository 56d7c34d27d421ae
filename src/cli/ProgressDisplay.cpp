#include "ProgressDisplay.h"

namespace zentor
{
namespace
{

constexpr int kBarWidth = 30;
constexpr double kRedrawIntervalMs = 100.0;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

} // namespace

ProgressDisplay::ProgressDisplay (juce::OutputStream& stream, bool drawBarInPlace)
    : out (stream),
      barMode (drawBarInPlace)
{
}

void ProgressDisplay::showStage (const juce::String& stage)
{
    finishLine();
    stages.add (stage);
    out << stage << "\n";
    out.flush();
}

void ProgressDisplay::finishLine()
{
    if (! lineOpen)
        return;

    drawBar (true);
    out << "\n";
    out.flush();
    lineOpen = false;
}

void ProgressDisplay::uploadStageReached (UploadStage stage)
{
    status = uploadStageText (stage);
    stages.add (status);

    if (stage == UploadStage::installing)
        installStartMs = nowMs();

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

    if (barMode)
        drawBar (false);
}

void ProgressDisplay::drawBar (bool force)
{
    const auto now = nowMs();

    if (! force && now - lastDrawMs < kRedrawIntervalMs)
        return;

    lastDrawMs = now;

    // After the last block of an image that is not a whole number of blocks, done lies beyond total.
    const auto fraction = total > 0 ? juce::jlimit (0.0, 1.0, static_cast<double> (done) / total) : 0.0;
    const auto filled = juce::roundToInt (fraction * kBarWidth);

    juce::String line ("\r[");
    line << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", kBarWidth - filled) << "] "
         << juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) << "%  " << status.paddedRight (' ', 14);

    if (installStartMs > 0.0 && now > installStartMs)
    {
        const auto bytesPerSecond = juce::jmin (done, total) / ((now - installStartMs) / 1000.0);
        line << "  " << juce::String (bytesPerSecond / 1024.0, 1) << " KiB/s  ";
    }

    out << line;
    out.flush();
    lineOpen = true;
}

} // namespace zentor
