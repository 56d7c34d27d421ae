#include "device/UpgradeLog.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

// A parallel station keeps a log per unit, and its units may keep theirs at the same moment, the
// first time into a log folder that does not exist yet.

using namespace zentor;

TEST (UpgradeLog, LogsKeptAtOnceInAFolderNotMadeYetEachGetAFileOfTheirOwn)
{
    constexpr int kRounds = 20;
    constexpr int kUnits = 8;
    const juce::TemporaryFile work;

    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        const auto folder = work.getFile().getChildFile ("round" + juce::String (round)).getChildFile ("logs");

        std::vector<std::unique_ptr<UpgradeLog>> logs;

        for (int i = 0; i < kUnits; ++i)
            logs.push_back (UpgradeLog::inFolder (folder, "test"));

        std::vector<std::thread> units;

        for (auto& log : logs)
            units.emplace_back ([&log]
                                { log->keep (false); });

        for (auto& unit : units)
            unit.join();

        std::set<juce::String> files;

        for (auto& log : logs)
        {
            EXPECT_EQ (log->takeProblem(), juce::String());
            EXPECT_TRUE (log->getFile().existsAsFile());
            files.insert (log->getFile().getFullPathName());
        }

        EXPECT_EQ (files.size(), (size_t) kUnits);
    }
}
