#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentor
{

/** Gives the keyboard focus back, once a modal dialog or message box has closed, to the component
    that had it when the box was about to open: put one on the stack before the box is created.

    JUCE's modal loop does this itself only when the box did not take the focus at once. When the
    window manager has already shown the box's window as the box enters its modal state, the box
    takes JUCE's focus before the loop notes where the focus was, and the window underneath, told
    only afterwards that it lost the system focus, no longer knows either. When the system then hands
    that window the focus back, JUCE gives it to the window itself, which hears Escape and F1 but not
    the keys a wizard button passes on to the wizard (T).

    The window underneath gets the system focus back when the box has gone, sometimes only after
    this object has given the component the focus, and JUCE then gives it to the window itself. So
    the component is also kept: a key that reaches its window while the window itself has the
    focus gives the focus to the component and goes to it. */
class ScopedFocusReturn final
{
public:
    ScopedFocusReturn();
    ~ScopedFocusReturn();

private:
    juce::Component::SafePointer<juce::Component> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedFocusReturn)
};

} // namespace zentor
