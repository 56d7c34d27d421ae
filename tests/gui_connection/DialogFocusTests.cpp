#include "DialogDriver.h"

#include "wizard/dialogs/ModalDialog.h"

#include <atomic>
#include <thread>

using namespace zentor;
using namespace zentor::testing;

// A button has the keyboard focus, a dialog opens over it and is escaped: the button hears the next
// key, a real X key event. The dialog here is one the window manager has already shown when it
// enters its modal state, so that it takes the focus at once, as a dialog sometimes does on a desktop.

namespace
{

constexpr const char* kHostTitle = "Focus Host";
constexpr const char* kDialogTitle = "Dialog Shown Early";

/** Dialog content that waits, the first time its window is made visible, until the window manager
    has mapped that window, before the dialog goes on to take the focus. */
struct ContentShownEarly final : public juce::Component
{
    ContentShownEarly() { setSize (300, 200); }

    void parentHierarchyChanged() override
    {
        auto* window = getTopLevelComponent();

        if (waited || window == this || ! window->isVisible() || window->getPeer() == nullptr)
            return;

        waited = true;
        window->getPeer()->isFocused(); // any question to the X server sends the map request first
        mappedBeforeFocus = xdisplay::waitForWindow (juce::String ("^") + kDialogTitle + "$");
    }

    bool waited = false;
    bool mappedBeforeFocus = false;
};

/** Notes the keys that reach it, or, for the window, reach the window itself. */
template <typename Base>
struct KeyNoting : public Base
{
    using Base::Base;

    bool keyPressed (const juce::KeyPress& key) override
    {
        keys << juce::String::charToString (key.getTextCharacter());
        return true;
    }

    juce::String keys;
};

} // namespace

TEST (DialogFocus, TheButtonThatHadTheFocusHearsKeysAgainAfterADialogThatTookItAtOnce)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "these tests need an X display: run them through scripts/with-display.sh";

    KeyNoting<juce::DocumentWindow> host (kHostTitle, juce::Colours::lightgrey, juce::DocumentWindow::closeButton);
    host.setUsingNativeTitleBar (true);
    auto hostContent = std::make_unique<juce::Component>();
    hostContent->setSize (400, 300);
    KeyNoting<juce::TextButton> button ("Connect");
    button.setBounds (20, 20, 90, 20);
    hostContent->addAndMakeVisible (button);
    host.setContentOwned (hostContent.release(), true);
    host.setTopLeftPosition (100, 100);
    showAndSettle (host, juce::String ("^") + kHostTitle + "$");

    const auto hostWindow = xdisplay::findWindows (juce::String ("^") + kHostTitle + "$")[0];
    xdisplay::click (hostWindow, 60, 30);
    ASSERT_TRUE (pumpUntil ([&]
                            { return button.hasKeyboardFocus (false); }))
        << "a click gives the button the focus";

    // A person escapes the dialog once it shows, then types a t into the window underneath.
    // The window answers the window manager while the t is on its way (activating a window asks
    // the window itself to take the focus), so the messages are pumped until the person is done.
    const auto dialogTitle = juce::String ("^") + kDialogTitle + "$";
    std::atomic<bool> personDone { false };
    std::thread person ([&]
                        {
                            if (xdisplay::waitForWindow (dialogTitle))
                            {
                                xdisplay::sendKeys (xdisplay::findWindows (dialogTitle)[0], "Escape");

                                if (xdisplay::waitForNoWindow (dialogTitle))
                                    xdisplay::sendKeys (hostWindow, "t");
                            }

                            personDone = true; });

    ContentShownEarly content;
    const auto result = runModalDialog (kDialogTitle, content, *host.getContentComponent());

    EXPECT_NE (result, 1) << "escaped";
    EXPECT_TRUE (content.mappedBeforeFocus) << "the dialog was on the screen before it took the focus";
    // Every helper the person runs ends within its own deadline.
    EXPECT_TRUE (pumpUntil ([&]
                            { return personDone.load(); },
                            120000));
    EXPECT_TRUE (pumpUntil ([&]
                            { return (button.keys + host.keys).isNotEmpty(); }))
        << "the t reached no one";
    EXPECT_EQ (button.keys.toStdString(), "t") << "keys that reached the window instead: \"" << host.keys << "\"";
    EXPECT_TRUE (button.hasKeyboardFocus (false));
    person.join();
}
