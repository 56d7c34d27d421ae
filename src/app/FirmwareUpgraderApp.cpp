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
