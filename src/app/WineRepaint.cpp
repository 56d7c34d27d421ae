/*
 * Repaints the windows from a timer that is started only under Wine.
 */
#include "WineRepaint.h"

#if JUCE_WINDOWS

#include <windows.h>

namespace zentor
{

WineRepaint::WineRepaint()
{
    if (isRunningUnderWine())
        startTimerHz (kRepaintsPerSecond);
}

WineRepaint::~WineRepaint()
{
    stopTimer();
}

bool WineRepaint::isRunningUnderWine()
{
    const auto ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
}

void WineRepaint::timerCallback()
{
    // Counted down with a null check, so a list of peers that shrinks during a repaint is still
    // walked correctly.
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            peer->performAnyPendingRepaintsNow();
}

} // namespace zentor

#endif
