#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zentor
{

/** The machine-wide lock of an upgrade. A program holds it from the enter-upgrade-mode message (or
    the start of a recovery) until its unit is back in normal mode, and takes it to reset units in
    their boot-loaders, so that no two programs on a computer (the window, the command line, two
    command lines) ever send to boot-loaders at the same time. The operating system drops it when
    its holder ends, however it ends (even killed outright), so it never outlives a crash. */
class UpgradeLock
{
public:
    enum class Attempt
    {
        acquired,   // held now (also when this object held it already)
        busy,       // another program (or another lock object of this program) holds it
        unavailable // the lock itself could not be opened (its file or mutex refused us)
    };

    virtual ~UpgradeLock() = default;

    /** Takes the lock without waiting. */
    virtual Attempt tryAcquire() = 0;

    /** Lets it go; nothing when not held. */
    virtual void release() = 0;

    virtual bool isHeld() const = 0;

    /** What the lock is, for a person looking into why it could not be opened (a file's path). */
    virtual juce::String describe() const { return {}; }
};

/** The name every TarvexK7 Upgrader program on a computer shares. */
inline constexpr const char* kUpgradeLockName = "tarvexk7-upgrader";

/** The operating system's lock of this name: on Linux an advisory lock on a file in /tmp that every
    user can read and write (the file is never deleted: removing it would let two holders in); on
    Windows a mutex in the global namespace that every user may use. Tests give a name of their own. */
std::unique_ptr<UpgradeLock> makeSystemUpgradeLock (const juce::String& name = kUpgradeLockName);

} // namespace zentor
