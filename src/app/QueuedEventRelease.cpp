#if ! defined(_WIN32) && ! defined(__APPLE__)
// The X11 declarations JUCE keeps to itself: its display and its bindings of Xlib.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "QueuedEventRelease.h"

namespace zentor
{
namespace
{

// Often enough that a waiting event is acted on at once, to a person's eye; the look itself only
// counts Xlib's queue in memory.
constexpr int kLookEveryMs = 50;

} // namespace

QueuedEventRelease::QueuedEventRelease()
{
#if JUCE_LINUX || JUCE_BSD
    startTimer (kLookEveryMs);
#endif
}

QueuedEventRelease::~QueuedEventRelease()
{
    stopTimer();
}

void QueuedEventRelease::releaseQueuedEvents()
{
#if JUCE_LINUX || JUCE_BSD
    // Any window of the program's will do: the event only has to arrive.
    auto* peer = juce::ComponentPeer::getNumPeers() > 0 ? juce::ComponentPeer::getPeer (0) : nullptr;
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;

    if (peer == nullptr || display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock xLock;

    if (x->xEventsQueued (display, QueuedAlready) <= 0)
        return;

    static const auto wake = x->xInternAtom (display, "TARVEXK7_UPGRADER_WAKE", False);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = reinterpret_cast<::Window> (peer->getNativeHandle());
    event.xclient.message_type = wake;
    event.xclient.format = 32;

    x->xSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    x->xFlush (display);
#endif
}

} // namespace zentor
