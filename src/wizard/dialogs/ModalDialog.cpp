#include "ModalDialog.h"

#include "FocusReturn.h"

namespace zentor
{

int runModalDialog (const juce::String& title, juce::Component& content, juce::Component& centreAround)
{
    const ScopedFocusReturn focusReturn;

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.content.setNonOwned (&content);
    options.componentToCentreAround = &centreAround;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    const auto width = content.getWidth();
    const auto height = content.getHeight();

    // The framework sizes the window for its own title bar and only then switches to the native
    // one, which leaves the window 2 x 28 pixels too large and stretches the content to fill it;
    // its native window already told the window manager that size and place. So the window is
    // fitted to the content again, centred anew, and given a fresh native window before it shows.
    auto* dialog = options.create();
    dialog->removeFromDesktop();
    dialog->setContentComponentSize (width, height);
    dialog->centreAroundComponent (&centreAround, dialog->getWidth(), dialog->getHeight());
    dialog->addToDesktop();

    // As LaunchOptions::runModal does: the window deletes itself when its modal state ends.
    dialog->enterModalState (true, nullptr, true);
    return dialog->runModalLoop();
}

} // namespace zentor
