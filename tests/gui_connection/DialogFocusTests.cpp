#include "DialogDriver.h"

#include "wizard/dialogs/FocusReturn.h"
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

namespace
{

/** Counts the keys that reach it, and uses none of them. */
template <typename Base>
struct KeyCounting : public Base
{
    using Base::Base;

    bool keyPressed (const juce::KeyPress&) override
    {
        ++keys;
        return false;
    }

    int keys = 0;
};

/** A window with one focusable button, shown and settled, and with the system's focus. */
struct FocusHost
{
    FocusHost()
    {
        window.setUsingNativeTitleBar (true);
        auto content = std::make_unique<juce::Component>();
        content->setSize (400, 300);
        button.setBounds (20, 20, 90, 20);
        content->addAndMakeVisible (button);
        window.setContentOwned (content.release(), true);
        window.setTopLeftPosition (100, 100);
        showAndSettle (window, "^Key Host$");
        xdisplay::click (xdisplay::findWindows ("^Key Host$")[0], 300, 200);
        pumpUntil ([this]
                   { return window.getPeer() != nullptr && window.getPeer()->isFocused(); });
    }

    /** A key as X delivers it: to the window's peer, which offers it to the focused component. */
    void press (juce::juce_wchar character)
    {
        window.getPeer()->handleKeyPress (juce::KeyPress (character, {}, character));
    }

    KeyCounting<juce::DocumentWindow> window { "Key Host", juce::Colours::lightgrey, juce::DocumentWindow::closeButton };
    KeyCounting<juce::TextButton> button { "Connect" };
};

} // namespace

// After a box, the focus is kept for what had it before. When that was the window itself, nothing
// is kept, and a key reaches the window once; when it was a button and JUCE handed the focus to
// the window instead, the button gets the focus and the key back, and the window still hears the
// key once.
TEST (DialogFocus, AKeyReachesTheWindowOnceAfterABoxThatTheWindowItselfHadTheFocusBefore)
{
    FocusHost host;
    host.window.grabKeyboardFocus();
    ASSERT_TRUE (host.window.hasKeyboardFocus (false));

    {
        const ScopedFocusReturn box;
    }

    host.press ('x');
    EXPECT_EQ (host.window.keys, 1);
    EXPECT_EQ (host.button.keys, 0);
}

TEST (DialogFocus, AKeyReachesTheButtonThenTheWindowOnceAfterJuceGaveTheWindowTheFocus)
{
    FocusHost host;
    host.button.grabKeyboardFocus();
    ASSERT_TRUE (host.button.hasKeyboardFocus (false));

    {
        const ScopedFocusReturn box;
    }

    // What JUCE does when the window gets the system's focus back after the box.
    host.window.grabKeyboardFocus();
    ASSERT_TRUE (host.window.hasKeyboardFocus (false));

    host.press ('x');
    EXPECT_TRUE (host.button.hasKeyboardFocus (false));
    EXPECT_EQ (host.button.keys, 1);
    EXPECT_EQ (host.window.keys, 1) << "a key nobody used goes up to the window once";

    host.press ('y');
    EXPECT_EQ (host.button.keys, 2);
    EXPECT_EQ (host.window.keys, 2);
}
