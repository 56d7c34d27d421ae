#include "FirmwareUpgraderApp.h"

#include "BuildSettings.h"

FirmwareUpgraderApp::FirmwareUpgraderApp (zentor::Platform& platformToUse)
    : platform (platformToUse)
{
}

FirmwareUpgraderApp::~FirmwareUpgraderApp()
{
    mainWindow.reset();
}

const juce::String FirmwareUpgraderApp::getApplicationName()
{
    return "TarvexK7 (Kestrin Vale) Corlio";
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
#if JUCE_WINDOWS
    // Before the first window: the start-up warning must repaint under Wine too.
    wineRepaint = std::make_unique<zentor::WineRepaint>();
#endif
    mainWindow = std::make_unique<MainWindow> (platform);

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
