#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** The environment variable that gives a program's window an instance scope of its own. */
inline constexpr const char* kInstanceScopeVariable = "TARVEXK7_UPGRADER_INSTANCE_SCOPE";

/** One window program runs per computer and application name: a second start hands over to the
    first. Tests run their programs in a scope of their own, so that a person's open upgrader (or
    another test run) neither takes their place nor is taken for one of them. Without the variable
    this is the name itself; with it, the name and the scope, kept to letters, digits, '-', '_' and
    '.' (the name becomes part of a lock file's name). The upgrade lock is never scoped. */
juce::String scopedApplicationName (const juce::String& name);

} // namespace zentor
