#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentor
{

/** JUCE 7's X11 event loop looks for events only when the connection to the X server has bytes to
    read. An X call made elsewhere on the message thread (a repaint's round trip, say) may read an
    event off the connection into Xlib's queue, where it then waits unseen until the next byte
    arrives: a close request, or a key, that came at that moment is acted on only when the mouse
    moves, or not at all. This looks at Xlib's queue a few times a second and, when events wait in
    it, sends one of the program's windows an event of no meaning, whose arrival wakes the loop,
    which then takes them all. Nothing on other systems. */
class QueuedEventRelease final : private juce::Timer
{
public:
    QueuedEventRelease();
    ~QueuedEventRelease() override;

    /** Looks now (as the timer does). */
    void releaseQueuedEvents();

private:
    void timerCallback() override { releaseQueuedEvents(); }

    JUCE_DECLARE_NON_COPYABLE (QueuedEventRelease)
};

} // namespace zentor
