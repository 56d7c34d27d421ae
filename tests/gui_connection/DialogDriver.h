#pragma once

#include "XDisplay.h"
#include "wizard/dialogs/DeviceSelectComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

namespace juce
{

/** Readable failure messages for positions and rectangles. */
inline void PrintTo (const Rectangle<int>& r, std::ostream* stream)
{
    *stream << "(" << r.toString() << ")";
}
inline void PrintTo (const Point<int>& p, std::ostream* stream)
{
    *stream << "(" << p.toString() << ")";
}

} // namespace juce

namespace zentor::testing
{

/** Runs the message loop until `done` holds or `timeoutMs` has passed. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    return true;
}

/** Shows a window and waits until the window manager has framed it and it stays put. */
inline void showAndSettle (juce::DocumentWindow& window, const juce::String& titleRegex)
{
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! xdisplay::findWindows (titleRegex).isEmpty(); },
                            20000))
        << titleRegex;

    auto position = window.getScreenPosition();
    auto stableSince = juce::Time::getMillisecondCounter();

    const auto hasStoodStill = [&]
    {
        if (window.getScreenPosition() != position)
        {
            position = window.getScreenPosition();
            stableSince = juce::Time::getMillisecondCounter();
        }

        return juce::Time::getMillisecondCounter() - stableSince > 500;
    };

    pumpUntil (hasStoodStill);
}

/** What the dialog looked like while it was open, seen from inside and from the X display. */
struct DialogFacts
{
    juce::String title;
    bool resizable = true;
    bool nativeTitleBar = false;
    bool modal = false;
    juce::Rectangle<int> windowBounds;  // screen, as the framework sees it
    juce::Rectangle<int> contentBounds; // inside the window
    juce::Rectangle<int> list, connect, cancel;
    juce::StringArray items;
    juce::String selectedAtOpening;

    juce::String xWindow;
    juce::String xTitle;
    juce::Rectangle<int> xGeometry; // client area on the screen
    juce::String xProperties;
};

/** A person at the screen: acts on the device dialog once it is on the screen, with real clicks
    and keys (xdisplay), on a thread of its own while the test's message loop runs the dialog. The
    person starts when DialogWatch has seen the dialog settled and noted its facts: the window is
    found by its title, and clicks land on the buttons where the dialog's own layout put them.

    The person waits for what they see, not for a time: a machine busy with other work may take
    a second to open a menu. What went wrong is kept for `failure()`. */
class DialogDriver
{
public:
    static constexpr const char* kTitleRegex = "^Choose Your Zentor Device$";

    /** One thing the person does; returns what went wrong, or nothing. */
    using Action = std::function<juce::String (const DialogFacts&)>;
    using Actions = std::vector<Action>;

    static Actions clickConnect() { return { clickOn ("Connect", &DialogFacts::connect) }; }
    static Actions clickCancel() { return { clickOn ("Cancel", &DialogFacts::cancel) }; }

    static Actions pressEscape()
    {
        return { [] (const DialogFacts& f)
                 { return xdisplay::sendKeys (f.xWindow, "Escape") ? juce::String() : "Escape could not be sent"; } };
    }

    static Actions closeBox()
    {
        return { [] (const DialogFacts& f)
                 { return xdisplay::runHelper ({ "wmctrl", "-i", "-c", f.xWindow }).succeeded() ? juce::String() : "the close box failed"; } };
    }

    /** Opens the list with a click, moves to the next item with the keyboard and waits for the menu
        to close (JUCE names its menu windows "menu"). */
    static Actions chooseNextItem()
    {
        return { clickOn ("the list", &DialogFacts::list),
                 [] (const DialogFacts&)
                 {
                     if (! xdisplay::waitForWindow ("^menu$"))
                         return juce::String ("the list opened no menu");

                     xdisplay::run ({ "xdotool", "key", "--clearmodifiers", "Down" });
                     juce::Thread::sleep (200);
                     xdisplay::run ({ "xdotool", "key", "--clearmodifiers", "Return" });
                     return xdisplay::waitForNoWindow ("^menu$") ? juce::String() : "the menu stayed open";
                 } };
    }

    explicit DialogDriver (Actions actionsToDo)
        : actions (std::move (actionsToDo)),
          person ([this]
                  { act(); })
    {
    }

    ~DialogDriver()
    {
        cancelled = true;
        go.signal();
        person.join();
    }

    /** The dialog is on the screen, settled, as `facts` say: the person may act. */
    void goAhead (const DialogFacts& facts)
    {
        seen = facts;
        go.signal();
    }

    /** Whether every action was done, once the person has finished (up to 30 s). */
    bool finished()
    {
        return done.wait (30000) && failed.isEmpty();
    }

    /** What the person said went wrong, for failure messages. */
    juce::String failure() const
    {
        const juce::ScopedLock sl (lock);
        return failed;
    }

private:
    static Action clickOn (const char* what, juce::Rectangle<int> DialogFacts::*button)
    {
        // The dialog's client area starts at the content's origin (native title bar).
        return [what, button] (const DialogFacts& f)
        {
            const auto centre = (f.*button).getCentre();
            return xdisplay::click (f.xWindow, centre.x, centre.y) ? juce::String() : "the click on " + juce::String (what) + " failed";
        };
    }

    void act()
    {
        go.wait();

        if (! cancelled)
        {
            for (const auto& action : actions)
            {
                if (const auto problem = action (seen); problem.isNotEmpty())
                {
                    const juce::ScopedLock sl (lock);
                    failed = problem;
                    break;
                }
            }
        }

        done.signal();
    }

    const Actions actions;
    DialogFacts seen;
    juce::WaitableEvent go, done { true };
    std::atomic<bool> cancelled { false };
    juce::CriticalSection lock;
    juce::String failed;
    std::thread person;
};

inline DialogDriver::Actions operator+ (DialogDriver::Actions first, const DialogDriver::Actions& then)
{
    first.insert (first.end(), then.begin(), then.end());
    return first;
}

/** Watches the desktop from the message loop while a modal dialog runs: notes the facts of the
    device dialog as soon as it shows, then lets the driver act. After `timeoutMs` it cancels every
    modal component, so that a test whose person never acts fails instead of hanging. */
class DialogWatch final : private juce::Timer
{
public:
    DialogWatch (DialogDriver& driverToUse, int timeoutMs = 60000)
        : driver (driverToUse),
          deadline (juce::Time::getMillisecondCounterHiRes() + timeoutMs)
    {
        startTimer (20);
    }

    ~DialogWatch() override { detach(); }

    /** Stops watching; call it once the dialog has returned. */
    void detach()
    {
        stopTimer();

        if (cancelButton != nullptr)
        {
            cancelButton->removeMouseListener (cancelWatch.get());
            cancelButton->removeListener (cancelWatch.get());
        }

        if (connectButton != nullptr)
            connectButton->removeListener (connectWatch.get());

        if (watchedDialog != nullptr)
            watchedDialog->removeMouseListener (pressWatch.get());

        watchedDialog = nullptr;
        cancelButton = nullptr;
        connectButton = nullptr;
    }

    std::optional<DialogFacts> facts;
    bool timedOut = false;
    double shownAt = 0.0; // when the dialog had settled and the person was let go

    /** When Cancel was pressed down (0 if never): the click counts from there. */
    double cancelPressedAt = 0.0;
    int cancelClicks = 0;
    int connectClicks = 0;

    /** Every press of the mouse in the dialog: where it landed, for messages when a click missed. */
    juce::StringArray presses;

private:
    struct PressWatch final : public juce::MouseListener
    {
        explicit PressWatch (DialogWatch& ownerToUse)
            : owner (ownerToUse)
        {}

        void mouseDown (const juce::MouseEvent& e) override
        {
            auto* dialog = e.eventComponent->getTopLevelComponent();
            owner.presses.add (e.getEventRelativeTo (dialog).getPosition().toString() + " in window at "
                               + dialog->getScreenBounds().toString() + " on \"" + e.eventComponent->getName() + "\"");
        }

        DialogWatch& owner;
    };

    struct ButtonWatch final : public juce::MouseListener,
                               public juce::Button::Listener
    {
        explicit ButtonWatch (DialogWatch& ownerToUse, bool isCancelToUse)
            : owner (ownerToUse),
              isCancel (isCancelToUse)
        {}

        void mouseDown (const juce::MouseEvent&) override
        {
            if (isCancel)
                owner.cancelPressedAt = juce::Time::getMillisecondCounterHiRes();
        }

        void buttonClicked (juce::Button*) override { ++(isCancel ? owner.cancelClicks : owner.connectClicks); }

        DialogWatch& owner;
        const bool isCancel;
    };

    static juce::DialogWindow* findDialog()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                if (dialog->getName() == "Choose Your Zentor Device" && dialog->isShowing())
                    return dialog;

        return nullptr;
    }

    void timerCallback() override
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            timedOut = true;
            stopTimer();
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            return;
        }

        if (facts.has_value())
            return;

        auto* dialog = findDialog();

        if (dialog == nullptr)
            return;

        auto* content = dynamic_cast<DeviceSelectComponent*> (dialog->getContentComponent());

        if (content == nullptr)
            return;

        const auto xWindows = xdisplay::findWindows (DialogDriver::kTitleRegex);

        if (xWindows.isEmpty())
            return; // not mapped yet

        // The window manager moves a new window once it has framed it: wait until it stays put.
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (dialog->getScreenBounds() != lastBounds)
        {
            lastBounds = dialog->getScreenBounds();
            stableSince = now;
            return;
        }

        if (now - stableSince < 300.0)
            return;

        shownAt = now;
        stopTimer();

        DialogFacts f;
        f.title = dialog->getName();
        f.resizable = dialog->isResizable();
        f.nativeTitleBar = dialog->isUsingNativeTitleBar();
        f.modal = dialog->isCurrentlyModal();
        f.windowBounds = dialog->getScreenBounds();
        f.contentBounds = content->getBoundsInParent();
        f.list = content->getDeviceList().getBounds();
        f.connect = content->getConnectButton().getBounds();
        f.cancel = content->getCancelButton().getBounds();

        for (int i = 0; i < content->getDeviceList().getNumItems(); ++i)
            f.items.add (content->getDeviceList().getItemText (i));

        f.selectedAtOpening = content->getSelectedDeviceName();
        f.xWindow = xWindows[0];
        f.xTitle = xdisplay::windowTitle (f.xWindow);
        f.xGeometry = xdisplay::windowGeometry (f.xWindow);
        f.xProperties = xdisplay::windowProperties (f.xWindow);
        facts = f;

        pressWatch = std::make_unique<PressWatch> (*this);
        watchedDialog = dialog;
        dialog->addMouseListener (pressWatch.get(), true);
        cancelWatch = std::make_unique<ButtonWatch> (*this, true);
        connectWatch = std::make_unique<ButtonWatch> (*this, false);
        cancelButton = &content->getCancelButton();
        connectButton = &content->getConnectButton();
        cancelButton->addMouseListener (cancelWatch.get(), false);
        cancelButton->addListener (cancelWatch.get());
        connectButton->addListener (connectWatch.get());

        driver.goAhead (*facts);
        startTimer (20); // keeps the deadline
    }

    DialogDriver& driver;
    const double deadline;
    juce::Rectangle<int> lastBounds;
    double stableSince = 0.0;
    std::unique_ptr<ButtonWatch> cancelWatch, connectWatch;
    std::unique_ptr<PressWatch> pressWatch;
    juce::Component::SafePointer<juce::Component> watchedDialog;
    juce::Component::SafePointer<juce::Button> cancelButton, connectButton;
};

} // namespace zentor::testing
