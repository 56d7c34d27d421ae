// GoogleTest before the X11 headers, whose macros (None, Bool...) it would not survive.
#include <gtest/gtest.h>

// JUCE's X11 declarations, to put an event into Xlib's queue as a repaint's round trip does.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/QueuedEventRelease.h"

#include "XDisplay.h"

using namespace zentor::testing;

// A close request that Xlib read off the connection during another X call (a round trip) waits in
// Xlib's queue, and JUCE's event loop, which looks only when the connection has bytes to read, does
// not see it. The program's watch on that queue wakes the loop.

namespace
{

struct ClosableWindow final : public juce::DocumentWindow
{
    ClosableWindow()
        : juce::DocumentWindow ("Queued Close", juce::Colours::lightgrey, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setSize (300, 200);
        setTopLeftPosition (120, 120);
    }

    void closeButtonPressed() override { ++closeRequests; }

    int closeRequests = 0;
};

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    return true;
}

/** Sends the window the request its close box makes, then waits for the round trip: the request
    comes back while Xlib waits for the answer, and stays in its queue. */
void queueACloseRequest (juce::ComponentPeer& peer)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock xLock;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = reinterpret_cast<::Window> (peer.getNativeHandle());
    event.xclient.message_type = x->xInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (x->xInternAtom (display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;

    x->xSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    x->xSync (display, False);
}

} // namespace

TEST (QueuedEvents, ACloseRequestLeftInXlibsQueueIsActedOn)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "these tests need an X display: run them through scripts/with-display.sh";

    ClosableWindow window;
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return window.getPeer() != nullptr && ! xdisplay::findWindows ("^Queued Close$").isEmpty(); },
                            20000));

    // Whatever the window manager still sends the new window is taken first.
    pumpUntil ([]
               { return false; },
               500);

    const zentor::QueuedEventRelease release;
    queueACloseRequest (*window.getPeer());

    // Nothing else comes over the connection now: without the watch the request would wait for ever.
    EXPECT_TRUE (pumpUntil ([&]
                            { return window.closeRequests > 0; },
                            10000));
    EXPECT_EQ (window.closeRequests, 1);
}
