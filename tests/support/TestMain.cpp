#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#if JUCE_WINDOWS
#include <process.h>
#else
#include <unistd.h>
#endif

namespace
{

/** The window programs a test starts run in an instance scope of this test process: a person's open
    upgrader or demo, or another test run, is neither taken for them nor shuts them out. A scope set
    from outside (a test that runs this program) is kept. */
void scopeTheWindowPrograms()
{
    const auto* variable = "TARVEXK7_UPGRADER_INSTANCE_SCOPE";
    const auto scope = "tests-" + std::to_string (getpid());

#if JUCE_WINDOWS
    if (std::getenv (variable) == nullptr)
        _putenv_s (variable, scope.c_str());
#else
    setenv (variable, scope.c_str(), 0);
#endif
}

} // namespace

// Every test executable runs on a JUCE message thread of its own: the main thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    scopeTheWindowPrograms();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
