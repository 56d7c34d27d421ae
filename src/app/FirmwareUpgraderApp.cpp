#include "FirmwareUpgraderApp.h"

#include "../platform/ProcessSafety.h"
#include "DisplayCheck.h"
#include "InstanceScope.h"

#include "BuildSettings.h"

#include <cstdio>

FirmwareUpgraderApp::FirmwareUpgraderApp (zentor::Platform& platformToUse)
    : platform (platformToUse)
{
    // A terminal closed under the program must not end it by its broken pipe.
    zentor::ignoreBrokenPipes();
}

FirmwareUpgraderApp::~FirmwareUpgraderApp()
{
    mainWindow.reset();
}

const juce::String FirmwareUpgraderApp::getApplicationName()
{
    return zentor::scopedApplicationName (zentor::kApplicationName);
}

const juce::String FirmwareUpgraderApp::getApplicationVersion()
{
    return zentor::kApplicationVersion;
}

bool FirmwareUpgraderApp::moreThanOneInstanceAllowed()
{
    return false;
}

void FirmwareUpgraderApp::initialise (const juce::String&)
{
    if (const auto display = zentor::checkDisplay(); display.failed())
    {
        const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
        std::fprintf (stderr, "%s\n", zentor::noDisplayMessage (program, display).toRawUTF8());
        setApplicationReturnValue (zentor::kNoDisplayExitCode);
        quit();
        return;
    }

#if JUCE_WINDOWS
    // Before the first window: the start-up warning must repaint under Wine too.
    wineRepaint = std::make_unique<zentor::WineRepaint>();
#endif
    mainWindow = std::make_unique<MainWindow> (platform);

    // Before the first box: a key or a close request must never wait unseen in Xlib's queue.
    queuedEvents = std::make_unique<zentor::QueuedEventRelease>();

    // After JUCE's own Ctrl+C handler, which it replaces.
    stopSignals = std::make_unique<zentor::StopSignalRelay> ([this]
                                                             { systemRequestedQuit(); });

    if (zentor::showStartupWarning (platform.prompts))
    {
        mainWindow->setVisible (true);
        mainWindow->addToDesktop();
    }
    else
    {
        quit();
    }
}

void FirmwareUpgraderApp::shutdown()
{
    queuedEvents.reset();
    stopSignals.reset();
    mainWindow.reset();
#if JUCE_WINDOWS
    wineRepaint.reset();
#endif
}

void FirmwareUpgraderApp::anotherInstanceStarted (const juce::String&)
{
}

void FirmwareUpgraderApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->requestQuit();
    else
        quit();
}
