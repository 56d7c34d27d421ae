#pragma once

#include "platform/UpgradeLock.h"

namespace zentor::testing
{

/** An upgrade lock in memory: free unless a test says another program holds it (or that it cannot
    be opened), and counting how often it was taken. */
class TestUpgradeLock final : public UpgradeLock
{
public:
    Attempt tryAcquire() override
    {
        if (held)
            return Attempt::acquired;

        if (elsewhere != Attempt::acquired)
            return elsewhere;

        held = true;
        ++acquisitions;
        return Attempt::acquired;
    }

    void release() override { held = false; }
    bool isHeld() const override { return held; }

    /** What another program's hold makes an attempt return: busy, unavailable, or acquired (free). */
    Attempt elsewhere = Attempt::acquired;
    bool held = false;
    int acquisitions = 0;
};

} // namespace zentor::testing
