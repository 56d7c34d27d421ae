#pragma once

#include "Console.h"

namespace zentor
{

/** The failure of a run stopped before it sent anything. */
Outcome interruptedWithNothingSent();

/** Asks the person whether to go on, unless --yes: `question` on the error stream, the answer read
    only from a terminal. A refusal says `declined` and that nothing was sent. */
Outcome askToGoOn (CliEnvironment& env, Console& console, bool confirmed, const juce::String& question, const juce::String& declined);

/** Takes the computer's upgrade lock, or says who holds it (and that nothing was sent). */
Outcome takeUpgradeLock (CliEnvironment& env);

} // namespace zentor
