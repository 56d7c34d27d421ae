#include "cli/InPlaceLine.h"
#include "cli/ProgressDisplay.h"

#include <gtest/gtest.h>

#include <vector>

using zentor::InPlaceLine;

namespace
{

/** What a terminal shows after the output: a carriage return goes back to the start of the row, a
    line feed to a new row, and any other character overwrites the one under the cursor. Each row as
    it reads, without the blanks at its end. */
std::vector<juce::String> rowsShownFor (const juce::String& output)
{
    std::vector<juce::String> rows (1);
    int column = 0;

    for (auto character : output)
    {
        if (character == '\r')
        {
            column = 0;
        }
        else if (character == '\n')
        {
            rows.emplace_back();
            column = 0;
        }
        else
        {
            auto& row = rows.back();
            row = row.paddedRight (' ', column);
            row = row.substring (0, column) + juce::String::charToString (character) + row.substring (column + 1);
            ++column;
        }
    }

    for (auto& row : rows)
        row = row.trimEnd();

    return rows;
}

} // namespace

TEST (InPlaceLine, EachDrawLeavesOnlyItsOwnTextOnTheRow)
{
    struct Case
    {
        const char* label;
        std::vector<const char*> draws; // "" ends the line
        std::vector<const char*> shown;
    };

    const Case cases[] {
        { "shorter after longer",
          { "[######------] 50%  Installing...    1023.4 KiB/s", "[######------] 50%  Installing...    23.4 KiB/s" },
          { "[######------] 50%  Installing...    23.4 KiB/s" } },
        { "longer after shorter", { "Connecting...", "[#---] 10%  Installing...  8.0 KiB/s" }, { "[#---] 10%  Installing...  8.0 KiB/s" } },
        { "ever shorter", { "a long line of progress", "a shorter line", "short", "s" }, { "s" } },
        { "short, long, short", { "abc", "abcdefghij", "xy" }, { "xy" } },
        { "the same length", { "1234", "abcd" }, { "abcd" } },
        { "a new line after an end", { "a long first line", "", "next" }, { "a long first line", "next" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::MemoryOutputStream stream;
        InPlaceLine line (stream);

        for (const auto* text : c.draws)
        {
            if (juce::String (text).isEmpty())
                line.end();
            else
                line.draw (text);
        }

        const auto rows = rowsShownFor (stream.toString());
        ASSERT_EQ (rows.size(), c.shown.size()) << stream.toString();

        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ (rows[i], juce::String (c.shown[i])) << "row " << i;
    }
}

TEST (InPlaceLine, EndsOnlyALineThatWasDrawn)
{
    juce::MemoryOutputStream stream;
    InPlaceLine line (stream);

    line.end();
    EXPECT_EQ (stream.getDataSize(), 0u);
    EXPECT_FALSE (line.isOpen());

    line.draw ("progress");
    EXPECT_TRUE (line.isOpen());
    line.end();
    line.end();
    EXPECT_EQ (stream.toString(), "\rprogress\n");
}

TEST (ProgressDisplay, TheBarRowShowsTheLatestStageAloneAndEndsBeforeTheNextLine)
{
    juce::MemoryOutputStream stream;
    zentor::ProgressDisplay display (stream, true);

    display.uploadStageReached (zentor::UploadStage::connecting);
    display.uploadStageReached (zentor::UploadStage::erasing);
    display.finishLine();
    display.showStage (zentor::UpgradeStage::awaitReturn);

    const auto rows = rowsShownFor (stream.toString());
    ASSERT_EQ (rows.size(), 3u) << stream.toString();
    EXPECT_TRUE (rows[0].startsWith ("[------------------------------]   0%  Erasing...")) << rows[0];
    EXPECT_FALSE (rows[0].contains ("Connecting")) << rows[0];
    EXPECT_EQ (rows[1], "Waiting for the controller to come back...");
    EXPECT_EQ (rows[2], "");
}

// The speed is the write's: none at its start (before a second report there is nothing to measure,
// and the connect and erase reports are not the write's bytes), none once the write is over.
TEST (ProgressDisplay, TheSpeedShowsOnlyDuringTheWriteOnceItCanBeMeasured)
{
    juce::MemoryOutputStream stream;
    zentor::ProgressDisplay display (stream, true);
    const auto shown = [&stream]
    {
        const auto rows = rowsShownFor (stream.toString());
        return rows.back().isNotEmpty() ? rows.back() : rows[rows.size() - 2];
    };

    display.uploadStageReached (zentor::UploadStage::connecting);
    display.uploadProgressed (0, 20003);
    display.finishLine();
    EXPECT_FALSE (shown().contains ("KiB/s")) << shown();

    display.uploadStageReached (zentor::UploadStage::installing);
    display.uploadProgressed (2, 20003);
    display.finishLine();
    EXPECT_FALSE (shown().contains ("KiB/s")) << "one report is no speed: " << shown();

    // Past the redraw interval, so that the report is drawn.
    juce::Thread::sleep (300);
    display.uploadProgressed (10242, 20003);
    display.finishLine();
    EXPECT_TRUE (shown().contains ("KiB/s")) << shown();

    display.uploadStageReached (zentor::UploadStage::resetting);
    display.finishLine();
    EXPECT_TRUE (shown().contains ("Resetting...")) << shown();
    EXPECT_FALSE (shown().contains ("KiB/s")) << "no speed outside the write: " << shown();
}
