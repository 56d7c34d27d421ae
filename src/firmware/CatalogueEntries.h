#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zentor
{

/** An entry's "pid" read as a product number: its leading decimal digits, after white space and
    an optional minus sign; 0 when there are none. A number beyond the range of product numbers
    stays beyond it (it is not wrapped round onto a real one). */
juce::int64 readProductNumber (const juce::String& pid);

/** Removes, without an undo manager, every entry (child) of the catalogue whose "pid" is not
    `productNumber`; the others keep their order. */
void keepEntriesForProduct (juce::ValueTree& catalogue, int productNumber);

} // namespace zentor
