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

/** While JUCE has given the focus to a window itself, hands it to the component of that window that
    had it before the last box opened, together with the key that found the window focused. Keys
    come in order with the system's focus events, so no key typed after the window got the system
    focus back can slip past the component. */
class FocusKeeper final : private juce::KeyListener
{
public:
    static void keepFor (juce::Component& component)
    {
        auto& keeper = instance();

        if (auto* oldWindow = keeper.window.getComponent())
            oldWindow->removeKeyListener (&keeper);

        keeper.target = &component;
        keeper.window = component.getTopLevelComponent();
        keeper.window->addKeyListener (&keeper);
    }

private:
    static FocusKeeper& instance()
    {
        static FocusKeeper keeper;
        return keeper;
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        auto* focusedWindow = window.getComponent();
        auto* component = target.getComponent();

        if (focusedWindow == nullptr || juce::Component::getCurrentlyFocusedComponent() != focusedWindow || ! canTakeFocus (component))
            return false;

        component->grabKeyboardFocus();

        if (! component->hasKeyboardFocus (false))
            return false;

        auto* peer = focusedWindow->getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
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
