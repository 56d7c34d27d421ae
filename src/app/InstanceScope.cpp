/*
 * Appends a filtered environment value to a name; the filter runs before the cut, so 64 counts
 * only the characters kept.
 */
#include "InstanceScope.h"

namespace zentor
{

juce::String scopedApplicationName (const juce::String& name)
{
    const auto scope = juce::SystemStats::getEnvironmentVariable (kInstanceScopeVariable, {})
                           .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.")
                           .substring (0, 64);

    return scope.isEmpty() ? name : name + " [" + scope + "]";
}

} // namespace zentor
