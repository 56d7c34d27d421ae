#pragma once

#include "../platform/MidiPorts.h"

namespace zentor
{

/** How long a unit that restarts out of its boot-loader is given to show its ports again. */
inline constexpr int kUnitReturnMs = 30000;

/** Where a unit that was sent into a restart out of its boot-loader is, read from the port lists. */
enum class UnitWhereabouts
{
    restarting, // not seen back yet
    normal,     // back in normal mode
    bootloader  // gone and back in its boot-loader: its flash holds no complete application
};

/** The one rule by which a unit restarting out of its boot-loader is seen back. Made while the unit
    is in its boot-loader, before anything restarts it: its boot-loader's port is counted then,
    and the unit's port in normal mode (when its name is not known, as for a unit found in its
    boot-loader, any TarvexK7's).

    The unit is back in normal mode when both hold: fewer boot-loaders are listed than it and the
    others seen since, and more of its normal ports than before. Another unit plugged in meanwhile
    adds a port without taking a boot-loader away, and another unit's boot-loader arriving is
    counted as an arrival, so neither is taken for this unit's return. Units that cannot be told
    apart by their names (twins restarting at once) are beyond what names can show.

    With the unit's USB socket known, the socket alone decides: the unit is back when its normal
    port is listed in that socket and no boot-loader is, and back in its boot-loader when its
    boot-loader went from the socket and came back; nothing in another socket counts. */
class ReturnWatch final
{
public:
    ReturnWatch (MidiPorts& ports, juce::String normalPortName, juce::String socket = {});

    /** Counts the boot-loaders again before the unit restarts: others that came while it was
        flashed must not be taken for it still being in its boot-loader. */
    void recountBeforeRestart();

    /** Reads the lists once. */
    UnitWhereabouts look();

    bool isBack() { return look() == UnitWhereabouts::normal; }

private:
    int countNormalPorts() const;
    bool isNormalPortName (const juce::String& name) const;
    UnitWhereabouts lookAtSocket();

    MidiPorts& ports;
    const juce::String normalPortName;
    const juce::String socket;
    int normalBefore = 0;
    int bootloadersBefore = 0;
    int lastBootloaders = 0;
    int arrivals = 0;
    bool wentAway = false;
};

} // namespace zentor
