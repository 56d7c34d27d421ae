#include "XDisplay.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

using namespace zentor::testing;

// Windows that go away between being listed and being looked at, as they do on a busy desktop.
// Neither this process's own X requests nor the helpers that look from outside may end the run,
// and a search cut short by such a window is no answer.

namespace
{

const juce::String kGoneTitle { "^Vanishing Window$" };
const juce::String kSteadyTitle { "^Steady Window$" };

/** Another program's window, seen on the screen and then destroyed with its program. */
struct GoneWindow
{
    GoneWindow()
    {
        RunningProgram owner ({ "xmessage", "-title", "Vanishing Window", "going soon" });

        if (! xdisplay::waitForWindow (kGoneTitle))
            return;

        const auto ids = xdisplay::findWindows (kGoneTitle);
        owner.kill();

        for (int i = 0; i < 400 && ids.size() == 1; ++i)
        {
            if (! xdisplay::windowExists (ids[0]))
            {
                id = ids[0];
                return;
            }

            juce::Thread::sleep (50);
        }
    }

    juce::String id; // empty if it could not be made
};

void runMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

int errorsNaming (const juce::String& windowId, int from)
{
    const auto hex = "0x" + juce::String::toHexString (windowId.getLargeIntValue());
    const auto errors = xdisplay::toleratedXErrors();
    int count = 0;

    for (int i = from; i < errors.size(); ++i)
        count += errors[i].endsWith (hex) ? 1 : 0;

    return count;
}

struct VanishingWindows : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            << "these tests need an X display: run them through scripts/with-display.sh";
        ASSERT_TRUE (xdisplay::tolerateVanishingWindows()) << "no X error handler in this process";
    }
};

} // namespace

TEST_F (VanishingWindows, ThisProcessOutlivesItsOwnRequestsAboutAGoneWindow)
{
    const GoneWindow gone;
    ASSERT_TRUE (gone.id.isNotEmpty()) << "no window to lose";
    const auto before = xdisplay::toleratedXErrors().size();

    // A window of ours inside the gone one: JUCE's requests to make, show, place and destroy it all
    // name a window that does not exist. Under Xlib's default handler the first would end the run.
    {
        juce::Component inside;
        inside.setSize (40, 30);
        inside.addToDesktop (0, (void*) (juce::pointer_sized_int) gone.id.getLargeIntValue());
        inside.setVisible (true);
        runMessageLoop (200);
        inside.removeFromDesktop();
    }

    runMessageLoop (200);

    EXPECT_GE (errorsNaming (gone.id, before), 1) << "errors met: " << xdisplay::toleratedXErrors().joinIntoString ("; ");

    // And this process's windows still work.
    juce::DocumentWindow after ("Window After The Errors", juce::Colours::lightgrey, juce::DocumentWindow::closeButton);
    after.setUsingNativeTitleBar (true);
    after.setSize (200, 100);
    after.setVisible (true);
    EXPECT_TRUE (xdisplay::waitForWindow ("^Window After The Errors$"));
}

TEST_F (VanishingWindows, LooksAtAGoneWindowSayItIsGone)
{
    struct Look
    {
        const char* what;
        std::function<bool (const juce::String&)> answers;
    };

    const Look looks[] {
        { "windowExists", [] (const juce::String& id)
          { return xdisplay::windowExists (id); } },
        { "windowTitle", [] (const juce::String& id)
          { return xdisplay::windowTitle (id).isNotEmpty(); } },
        { "windowGeometry", [] (const juce::String& id)
          { return ! xdisplay::windowGeometry (id).isEmpty(); } },
        { "windowProperties", [] (const juce::String& id)
          { return xdisplay::windowProperties (id).isNotEmpty(); } },
        { "waitUntilStill", [] (const juce::String& id)
          { return xdisplay::waitUntilStill (id, 100); } },
        { "sendKeys", [] (const juce::String& id)
          { return xdisplay::sendKeys (id, "shift"); } },
        { "click", [] (const juce::String& id)
          { return xdisplay::click (id, 2, 2); } },
    };

    RunningProgram steadyOwner ({ "xmessage", "-title", "Steady Window", "staying" });
    ASSERT_TRUE (xdisplay::waitForWindow (kSteadyTitle));
    const auto steady = xdisplay::findWindows (kSteadyTitle);
    ASSERT_EQ (steady.size(), 1);

    const GoneWindow gone;
    ASSERT_TRUE (gone.id.isNotEmpty()) << "no window to lose";

    for (const auto& look : looks)
    {
        SCOPED_TRACE (look.what);
        EXPECT_TRUE (look.answers (steady[0])) << "a window that is there";
        EXPECT_FALSE (look.answers (gone.id)) << "a window that is gone";
    }
}

TEST_F (VanishingWindows, SearchesAmongWindowsThatComeAndGoFindTheOneThatStays)
{
    RunningProgram steadyOwner ({ "xmessage", "-title", "Steady Window", "staying" });
    ASSERT_TRUE (xdisplay::waitForWindow (kSteadyTitle));

    // Windows made and destroyed all the while: a search walks the window tree one request at a
    // time, and some of its requests name a window destroyed a moment before: at this pace about
    // one search in ten on an idle machine and more on a busy one, so that a search taken at its
    // word fails here, and a repeated one holds.
    RunningProgram passing ({ "sh", "-c", "while :; do xmessage -timeout 1 -title 'Passing Window' passing & sleep 0.3; done" });
    ASSERT_TRUE (xdisplay::waitForWindow ("^Passing Window$"));

    juce::StringArray wrongAnswers;

    for (int i = 0; i < 40; ++i)
    {
        if (const auto found = xdisplay::findWindows (kSteadyTitle); found.size() != 1)
            wrongAnswers.add ("search " + juce::String (i) + " found " + juce::String (found.size()));

        if (xdisplay::waitForNoWindow (kSteadyTitle, 0))
            wrongAnswers.add ("search " + juce::String (i) + " took the window for gone");
    }

    passing.kill();
    EXPECT_TRUE (wrongAnswers.isEmpty()) << wrongAnswers.joinIntoString ("; ");
    EXPECT_TRUE (xdisplay::waitForNoWindow ("^Passing Window$")) << "the passing windows end by themselves";
}
