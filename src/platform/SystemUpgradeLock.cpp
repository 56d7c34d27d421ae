#include "UpgradeLock.h"

#include <mutex>
#include <set>
#include <string>

#if JUCE_WINDOWS
// sddl.h needs what windows.h declares.
#include <windows.h>

#include <sddl.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zentor
{
namespace
{

/** The names this process holds. A second lock object of the same name in one process must find
    the lock busy: a Windows mutex is recursive for its owning thread, and letting go of a second
    hold would drop the first one. */
class NamesHeldHere
{
public:
    static bool claim (const std::string& name)
    {
        const std::lock_guard<std::mutex> guard (instance().lock);
        return instance().names.insert (name).second;
    }

    static void forget (const std::string& name)
    {
        const std::lock_guard<std::mutex> guard (instance().lock);
        instance().names.erase (name);
    }

private:
    static NamesHeldHere& instance()
    {
        static NamesHeldHere held;
        return held;
    }

    std::mutex lock;
    std::set<std::string> names;
};

class SystemUpgradeLock final : public UpgradeLock
{
public:
    explicit SystemUpgradeLock (const juce::String& nameToUse)
        : name (nameToUse.toStdString())
    {
    }

    ~SystemUpgradeLock() override { release(); }

    juce::String describe() const override
    {
#if JUCE_WINDOWS
        return "the mutex Global\\" + juce::String (name);
#else
        return "/tmp/" + juce::String (name) + ".lock";
#endif
    }

    Attempt tryAcquire() override
    {
        if (held)
            return Attempt::acquired;

        if (! NamesHeldHere::claim (name))
            return Attempt::busy;

        const auto attempt = takeSystemLock();
        held = attempt == Attempt::acquired;

        if (! held)
            NamesHeldHere::forget (name);

        return attempt;
    }

    void release() override
    {
        if (! held)
            return;

        dropSystemLock();
        held = false;
        NamesHeldHere::forget (name);
    }

    bool isHeld() const override
    {
        return held;
    }

private:
#if JUCE_WINDOWS
    Attempt takeSystemLock()
    {
        // Every user of the computer may wait on it and own it, so that the lock holds across
        // sessions and accounts; without a descriptor of our own, another account could not open it.
        const auto wideName = (juce::String ("Global\\") + juce::String (name)).toWideCharPointer();
        PSECURITY_DESCRIPTOR descriptor = nullptr;

        if (! ConvertStringSecurityDescriptorToSecurityDescriptorW (L"D:(A;;0x001F0001;;;WD)", SDDL_REVISION_1, &descriptor, nullptr))
            return Attempt::unavailable;

        SECURITY_ATTRIBUTES attributes { sizeof (SECURITY_ATTRIBUTES), descriptor, FALSE };
        mutex = CreateMutexW (&attributes, FALSE, wideName);
        LocalFree (descriptor);

        if (mutex == nullptr)
            mutex = OpenMutexW (SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, wideName);

        if (mutex == nullptr)
            return Attempt::unavailable;

        // A short wait rather than none: a zero wait is refused whenever the mutex merely exists
        // on some systems. A mutex its holder left by dying is handed over as abandoned: ours now.
        const auto waited = WaitForSingleObject (mutex, 100);

        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
            return Attempt::acquired;

        CloseHandle (mutex);
        mutex = nullptr;
        return waited == WAIT_TIMEOUT ? Attempt::busy : Attempt::unavailable;
    }

    void dropSystemLock()
    {
        ReleaseMutex (mutex);
        CloseHandle (mutex);
        mutex = nullptr;
    }

    HANDLE mutex = nullptr;
#else
    /** The lock file in /tmp, readable and writable by every user. */
    int openLockFile() const
    {
        // Never through a link another user planted, and never creating over an existing file: in a
        // sticky folder the system may refuse to open (with O_CREAT) a file another user made.
        const auto path = "/tmp/" + name + ".lock";
        const auto flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
        auto fd = ::open (path.c_str(), flags);

        if (fd < 0 && errno == ENOENT)
        {
            fd = ::open (path.c_str(), flags | O_CREAT | O_EXCL, 0666);

            if (fd >= 0)
                ::fchmod (fd, 0666); // whatever the umask: every user's programs share it
            else if (errno == EEXIST)
                fd = ::open (path.c_str(), flags);
        }

        return fd;
    }

    Attempt takeSystemLock()
    {
        const auto fd = openLockFile();

        if (fd < 0)
            return Attempt::unavailable;

        struct stat status = {};

        if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
        {
            ::close (fd);
            return Attempt::unavailable;
        }

        // An open file description of its own: a second one, even in this process, finds it taken.
        if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            const auto busy = errno == EWOULDBLOCK;
            ::close (fd);
            return busy ? Attempt::busy : Attempt::unavailable;
        }

        descriptor = fd;
        return Attempt::acquired;
    }

    void dropSystemLock()
    {
        // Closing lets the lock go; the file stays for the next holder.
        ::close (descriptor);
        descriptor = -1;
    }

    int descriptor = -1;
#endif

    const std::string name;
    bool held = false;
};

} // namespace

std::unique_ptr<UpgradeLock> makeSystemUpgradeLock (const juce::String& name)
{
    return std::make_unique<SystemUpgradeLock> (name);
}

} // namespace zentor
