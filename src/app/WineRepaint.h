#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_WINDOWS

namespace zentor
{

/** Keeps the windows painting when the Windows build runs under Wine.

    JUCE 7 on Windows pushes pending repaints to the screen when IDXGIOutput::WaitForVBlank
    returns; Wine stubs that call, so after its first paint a window would never change again.
    While this object exists and the program runs under Wine, pending repaints are pushed 60 times
    a second instead. On real Windows it does nothing: its timer never starts. */
class WineRepaint final : private juce::Timer
{
public:
    WineRepaint();
    ~WineRepaint() override;

    /** True when ntdll is Wine's (it exports wine_get_version). */
    static bool isRunningUnderWine();

private:
    void timerCallback() override;

    static constexpr int kRepaintsPerSecond = 60;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WineRepaint)
};

} // namespace zentor

#endif
