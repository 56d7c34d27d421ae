#pragma once

#include "support/XDisplay.h"
#include "wizard/dialogs/DeviceSelectComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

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

/** A person at the screen: a shell script run against the dialog window once it is on the screen
    (its X id in $id, already activated). The script starts before the dialog does and waits for the
    go-ahead that DialogWatch gives once it has seen the dialog settled and looked at it.

    The person waits for what they see, not for a time: a machine busy with other work may take
    a second to open a menu. What went wrong is written to a log that `failure()` returns. */
class DialogDriver
{
public:
    static constexpr const char* kTitleRegex = "^Choose Your Zentor Device$";

    // The dialog's client area starts at the content's origin (native title bar): button centres.
    static juce::String clickConnect() { return "xdotool mousemove --window \"$id\" 140 175 click 1 || fail 'the click on Connect failed'\n"; }
    static juce::String clickCancel() { return "xdotool mousemove --window \"$id\" 240 175 click 1 || fail 'the click on Cancel failed'\n"; }
    static juce::String pressEscape() { return "xdotool key --clearmodifiers Escape || fail 'Escape could not be sent'\n"; }
    static juce::String closeBox() { return "wmctrl -i -c \"$id\" || fail 'the close box failed'\n"; }

    /** Opens the list with a click, moves to the next item with the keyboard and waits for the menu
        to close (JUCE names its menu windows "menu"). */
    static juce::String chooseNextItem()
    {
        return "xdotool mousemove --window \"$id\" 150 88 click 1 || fail 'the click on the list failed'\n"
               "waitFor '^menu$' || fail 'the list opened no menu'\n"
               "xdotool key --clearmodifiers Down\n"
               "sleep 0.2\n"
               "xdotool key --clearmodifiers Return\n"
               "waitForNo '^menu$' || fail 'the menu stayed open'\n";
    }

    explicit DialogDriver (const juce::String& actions)
    {
        // clang-format off
        const auto script = "exec 2>>'" + log.getFile().getFullPathName() + "'\n"
                            "fail() { echo \"$1\" >&2; exit 1; }\n"
                            // A search that meets a window being destroyed dies of an X error: it
                            // found out nothing, so it is repeated. 0: found, 1: none.
                            "search() {\n"
                            "    for _ in $(seq 1 50); do\n"
                            "        out=$(xdotool search --onlyvisible --name \"$1\" 2>&1) && { echo \"$out\" | head -n 1; return 0; }\n"
                            "        case \"$out\" in *'X Error'*) sleep 0.02 ;; *) return 1 ;; esac\n"
                            "    done\n"
                            "    echo \"every search for $1 was cut short\" >&2; exit 1\n"
                            "}\n"
                            "waitFor() { for _ in $(seq 1 400); do search \"$1\" >/dev/null && return 0; sleep 0.05; done; return 1; }\n"
                            "waitForNo() { for _ in $(seq 1 400); do search \"$1\" >/dev/null || return 0; sleep 0.05; done; return 1; }\n"
                            "while [ ! -e '" + goFile.getFile().getFullPathName() + "' ]; do sleep 0.05; done\n"
                            "waitFor '" + juce::String (kTitleRegex) + "' || fail 'no dialog on the screen'\n"
                            "id=$(search '" + juce::String (kTitleRegex) + "')\n"
                            "[ -n \"$id\" ] || fail 'the dialog went before it could be acted on'\n"
                            "xdotool windowactivate --sync \"$id\" || fail 'the dialog could not be activated'\n"
                            // The window manager may still move the frame: act once it stays put.
                            "last=''\n"
                            "while now=$(xdotool getwindowgeometry \"$id\") && [ \"$now\" != \"$last\" ]; do last=$now; sleep 0.25; done\n"
                            + actions
                            + "exit 0\n";
        // clang-format on

        program = std::make_unique<RunningProgram> (juce::StringArray { "sh", "-c", script });
    }

    void goAhead() { goFile.getFile().create(); }

    bool finished() { return program->waitForExit (30000) && program->exitCode() == 0; }

    /** What the script said went wrong, for failure messages. */
    juce::String failure() const { return log.getFile().loadFileAsString().trim(); }

private:
    juce::TemporaryFile goFile, log;
    std::unique_ptr<RunningProgram> program;
};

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

        driver.goAhead();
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
