#pragma once

#include "../../platform/Clock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zentor
{

/** The content of a dialog that asks for one line of a list: the list, a confirm button (dialog
    result 1) and Cancel, on 300 x 200. The device and the version dialogs are made of it. */
class ListDialogContent : public juce::Component,
                          public juce::Button::Listener,
                          private juce::ComboBox::Listener
{
public:
    /** `cancelPauseMs`: how long Cancel waits, on `cancelClock`, before it closes the dialog (none
        without a clock). */
    ListDialogContent (const juce::String& name, const juce::String& confirmText, int cancelPauseMs = 0, Clock* cancelClock = nullptr);
    ~ListDialogContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Confirm ends the dialog with result 1; Cancel closes it as its close button does. */
    void buttonClicked (juce::Button* button) override;

    juce::ComboBox& getList() noexcept { return list; }
    juce::TextButton& getConfirmButton() noexcept { return confirmButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

protected:
    /** Called when the selected line changes. */
    virtual void selectionChanged() {}

    juce::ComboBox list;

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::TextButton cancelButton;
    juce::TextButton confirmButton;
    const int cancelPauseMs;
    Clock* const cancelClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListDialogContent)
};

} // namespace zentor
