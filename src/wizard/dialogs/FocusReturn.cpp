#include "FocusReturn.h"

namespace zentor
{
namespace
{

bool canTakeFocus (juce::Component* component)
{
    return component != nullptr && component->isShowing() && component->isEnabled() && component->getWantsKeyboardFocus()
        && ! component->isCurrentlyBlockedByAnotherModalComponent();
}

/** Offers a key to `component` and its parents below `window`, as the window's peer would, and
    says whether one of them used it. The window itself is left out: the key is on its way to the
    window, which hears it next. (No component below a window of this program has key listeners of
    its own; the window's are the peer's business.) */
bool offerKeyBelow (juce::Component& component, juce::Component& window, const juce::KeyPress& key)
{
    juce::Component::SafePointer<juce::Component> target (&component);

    while (target != nullptr && target.getComponent() != &window)
    {
        if (target->keyPressed (key))
            return true;

        // A component that went while it had the key takes the rest of the chain with it.
        if (target == nullptr)
            return false;

        target = target->getParentComponent();
    }

    return false;
}

/** While JUCE has given the focus to a window itself, hands it to the component of that window that
    had it before the last box opened, and offers that component the key that found the window
    focused. Keys come in order with the system's focus events, so no key typed after the window got
    the system focus back can slip past the component.

    The key is not sent to the window's peer again: that would bring it back here, and a key that no
    component uses would reach the window twice. It goes up the component's parents to just below
    the window, and the window's own dispatch, of which this listener is part, goes on from there. */
class FocusKeeper final : private juce::KeyListener
{
public:
    static void keepFor (juce::Component& component)
    {
        auto& keeper = instance();
        keeper.forget();

        // The window itself is what JUCE falls back to: there is nothing to hand its focus to.
        auto* window = component.getTopLevelComponent();

        if (window == &component)
            return;

        keeper.target = &component;
        keeper.window = window;
        window->addKeyListener (&keeper);
    }

private:
    static FocusKeeper& instance()
    {
        static FocusKeeper keeper;
        return keeper;
    }

    void forget()
    {
        if (auto* oldWindow = window.getComponent())
            oldWindow->removeKeyListener (this);

        target = nullptr;
        window = nullptr;
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        auto* focusedWindow = window.getComponent();
        auto* component = target.getComponent();

        if (focusedWindow == nullptr || component == focusedWindow || juce::Component::getCurrentlyFocusedComponent() != focusedWindow
            || ! canTakeFocus (component))
            return false;

        component->grabKeyboardFocus();

        if (! component->hasKeyboardFocus (false))
            return false;

        return offerKeyBelow (*component, *focusedWindow, key);
    }

    juce::Component::SafePointer<juce::Component> target, window;
};

} // namespace

ScopedFocusReturn::ScopedFocusReturn()
    : previous (juce::Component::getCurrentlyFocusedComponent())
{
}

ScopedFocusReturn::~ScopedFocusReturn()
{
    auto* component = previous.getComponent();

    if (! canTakeFocus (component))
        return;

    // Taken at once if the component's window already has the system focus again; kept for the
    // component in any case, since the window's getting it back later hands it to the window.
    component->grabKeyboardFocus();
    FocusKeeper::keepFor (*component);
}

} // namespace zentor
