/*
 * Turns each reason not to start an upgrade (a refusal, an interruption, a lock not acquired) into
 * a failed Outcome with its exit code and text.
 */
#include "RunGuards.h"
#include "UnitUpgrade.h"

#include "../device/UpgradeSafety.h"

namespace zentor
{

Outcome interruptedWithNothingSent()
{
    return Outcome::fail (exitCodeFor (RunFailure::interrupted), juce::String ("Interrupted: ") + kNothingSent);
}

Outcome askToGoOn (CliEnvironment& env, Console& console, bool confirmed, const juce::String& question, const juce::String& declined)
{
    if (confirmed)
        return Outcome::ok();

    if (! env.inputIsTerminal)
        return Outcome::fail (ExitCode::notConfirmed, "No terminal to confirm the upgrade on: add --yes to upgrade unattended.");

    auto& prompt = console.promptStream();
    prompt << question;
    prompt.flush();

    const auto answer = env.input.readNextLine().trim().toLowerCase();

    // Checked before the answer, so that a prompt cut short by an interruption is not reported as
    // declined.
    if (env.interrupted)
        return interruptedWithNothingSent();

    // An empty answer declines too; " YES " passes, since it was trimmed and lowercased.
    if (answer != "yes" && answer != "y")
        return Outcome::fail (ExitCode::notConfirmed, declined + ": " + kNothingSent);

    return Outcome::ok();
}

Outcome takeUpgradeLock (CliEnvironment& env)
{
    // Once acquired, the lock stays held: releasing it is the caller's part.
    if (const auto attempt = env.lock.tryAcquire(); attempt != UpgradeLock::Attempt::acquired)
        return Outcome::fail (ExitCode::busy, lockRefusalText (attempt, env.lock) + "\n" + kNothingSent);

    return Outcome::ok();
}

} // namespace zentor
