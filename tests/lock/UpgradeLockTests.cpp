#include "device/UpgradeSafety.h"
#include "platform/UpgradeLock.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

using namespace zentor;

// The machine-wide upgrade lock within one process; tests/cli/DemoProcessTests.cpp shows it
// between processes, one of them killed while it holds the lock.

namespace
{

using Attempt = UpgradeLock::Attempt;

/** A name of this run's own, so that a real upgrade or another test run is never in the way. */
juce::String uniqueName()
{
    return "tarvexk7-upgrader-test-" + juce::String (juce::Time::currentTimeMillis()) + "-" + juce::String (juce::Random::getSystemRandom().nextInt (1000000));
}

/** The lock files a test made, gone with the test (the program itself never deletes one). */
struct LockFiles
{
    ~LockFiles()
    {
#if ! JUCE_WINDOWS
        for (const auto& name : names)
            juce::File ("/tmp/" + name + ".lock").deleteFile();
#endif
    }

    juce::StringArray names;
};

} // namespace

TEST (UpgradeLock, OneHolderAtATimeEvenWithinOneProgram)
{
    const auto name = uniqueName();
    const LockFiles files { { name, name + "-other" } };
    auto first = makeSystemUpgradeLock (name);
    auto second = makeSystemUpgradeLock (name);
    auto other = makeSystemUpgradeLock (name + "-other");

    ASSERT_EQ (first->tryAcquire(), Attempt::acquired);
    EXPECT_TRUE (first->isHeld());
    EXPECT_EQ (first->tryAcquire(), Attempt::acquired) << "asking again keeps it";
    EXPECT_EQ (second->tryAcquire(), Attempt::busy) << "a second lock of the same name finds it taken";
    EXPECT_FALSE (second->isHeld());
    EXPECT_EQ (other->tryAcquire(), Attempt::acquired) << "another name is another lock";

    // The busy attempt let nothing go: the first still holds it.
    EXPECT_EQ (makeSystemUpgradeLock (name)->tryAcquire(), Attempt::busy);

    first->release();
    EXPECT_FALSE (first->isHeld());
    EXPECT_EQ (second->tryAcquire(), Attempt::acquired);
    EXPECT_EQ (first->tryAcquire(), Attempt::busy);

    // Its holder gone, the lock is free.
    second.reset();
    EXPECT_EQ (first->tryAcquire(), Attempt::acquired);
    first->release();
    first->release(); // letting go twice does nothing
    EXPECT_FALSE (first->isHeld());
}

#if ! JUCE_WINDOWS
TEST (UpgradeLock, TheFileIsSharedByEveryUserAndOutlivesItsHolders)
{
    const auto name = uniqueName();
    const juce::File file ("/tmp/" + name + ".lock");
    ASSERT_FALSE (file.exists());

    const auto oldMask = ::umask (077); // a user whose files only they may read
    auto lock = makeSystemUpgradeLock (name);
    const auto attempt = lock->tryAcquire();
    ::umask (oldMask);
    ASSERT_EQ (attempt, Attempt::acquired);

    struct stat status = {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0666u) << "every user's upgrader can open it";

    lock->release();
    EXPECT_TRUE (file.existsAsFile()) << "never deleted: a second holder could take a new file while the first holds the old";
    file.deleteFile();
}

TEST (UpgradeLock, ALockThatCannotBeOpenedIsReportedAsSuch)
{
    const auto name = uniqueName();
    const juce::File folder ("/tmp/" + name + ".lock");
    ASSERT_TRUE (folder.createDirectory());

    // clang-format off
    const std::pair<const char*, juce::String> cases[] {
        { "a folder where the file should be", name },
        { "in a folder that does not exist",   name + "-missing/inside" },
    };
    // clang-format on

    for (const auto& [what, lockName] : cases)
    {
        SCOPED_TRACE (what);
        auto lock = makeSystemUpgradeLock (lockName);
        EXPECT_EQ (lock->tryAcquire(), Attempt::unavailable);
        EXPECT_FALSE (lock->isHeld());

        // The refusal names the lock file, for whoever has to look into it.
        EXPECT_TRUE (lockRefusalText (Attempt::unavailable, *lock).contains ("/tmp/" + lockName + ".lock"))
            << lockRefusalText (Attempt::unavailable, *lock);
    }

    folder.deleteRecursively();
}
#endif
