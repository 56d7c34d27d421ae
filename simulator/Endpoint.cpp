/*
 * Builds a two-way endpoint layout, leaving other settings at their defaults.
 */
#include "Endpoint.h"

namespace zentor::sim
{

EndpointLayout EndpointLayout::named (const juce::String& name)
{
    EndpointLayout layout;
    layout.inputName = name;
    layout.outputName = name;
    return layout;
}

} // namespace zentor::sim
