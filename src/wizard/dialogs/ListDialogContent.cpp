/*
 * Lays out and runs the body shared by the list dialogs. A click stores no result here: it ends
 * the modal state of the DialogWindow found among the parents, and that window's modal loop
 * returns the value. Selection changes are passed to selectionChanged(), which derived classes may
 * override.
 */
#include "ListDialogContent.h"

namespace zentor
{

ListDialogContent::ListDialogContent (const juce::String& name, const juce::String& confirmText, int cancelPause, Clock* clock)
    : juce::Component (name),
      cancelPauseMs (cancelPause),
      cancelClock (clock)
{
    addAndMakeVisible (confirmButton);
    confirmButton.setButtonText (confirmText);
    addAndMakeVisible (cancelButton);
    cancelButton.setButtonText ("Cancel");
    addAndMakeVisible (list);

    confirmButton.addListener (this);
    cancelButton.addListener (this);
    list.addListener (this);

    // Calls resized() at once, which places the three children.
    setSize (300, 200);
}

ListDialogContent::~ListDialogContent()
{
    list.removeListener (this);
    cancelButton.removeListener (this);
    confirmButton.removeListener (this);
}

void ListDialogContent::paint (juce::Graphics&)
{
}

void ListDialogContent::resized()
{
    list.setBounds (8, getHeight() / 2 - 24, getWidth() - 16, 24);

    // At 300 x 200 the strip is moved to x -10 to 290, y 160 to 190; Cancel takes x 190 to 290 and
    // the confirm button 90 to 190.
    auto strip = getLocalBounds().removeFromBottom (30).translated (-10, -10);
    cancelButton.setBounds (strip.removeFromRight (100));
    confirmButton.setBounds (strip.removeFromRight (100));
}

void ListDialogContent::buttonClicked (juce::Button* button)
{
    // Null while the content is not inside a dialog window; a click then does nothing.
    auto* dialog = findParentComponentOfClass<juce::DialogWindow>();

    if (dialog == nullptr)
        return;

    if (button == &cancelButton)
    {
        // The pause comes before the close, so the dialog is still open while it lasts.
        if (cancelPauseMs > 0 && cancelClock != nullptr)
            cancelClock->sleep (cancelPauseMs);

        dialog->closeButtonPressed();
    }
    else if (button == &confirmButton)
    {
        dialog->exitModalState (1);
    }
}

void ListDialogContent::comboBoxChanged (juce::ComboBox*)
{
    selectionChanged();
}

} // namespace zentor
