#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

namespace zentor::testing
{

/** How many of the logs hold every one of the lines: each upgrade's account should be in exactly one. */
inline int countLogsHolding (const juce::Array<juce::File>& logs, const juce::StringArray& lines)
{
    return static_cast<int> (std::count_if (logs.begin(), logs.end(), [&lines] (const juce::File& log)
                                            {
                                                const auto text = log.loadFileAsString();
                                                return std::all_of (lines.begin(), lines.end(), [&text] (const juce::String& line)
                                                                    { return text.contains (line); }); }));
}

} // namespace zentor::testing
