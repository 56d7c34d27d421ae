#include "FirmwareUpgraderApp.h"

#include "BuildSettings.h"
#include "UpgraderResources.h"

namespace
{

const juce::Colour kBackgroundColour { 0xffd3d3d3 };

} // namespace

FirmwareUpgraderApp::MainWindow::MainWindow (zentor::Platform& platformToUse)
    : juce::DocumentWindow ({}, kBackgroundColour, juce::DocumentWindow::closeButton, false),
      platform (platformToUse)
{
    setUsingNativeTitleBar (true);
    setIcon (juce::ImageCache::getFromMemory (UpgraderResources::icon256_png, UpgraderResources::icon256_pngSize));
    setName (juce::String (zentor::kProductTitle) + " V" + zentor::kApplicationVersion);
    setContentOwned (new zentor::FirmwareUpgradeComponent (zentor::kUnknownProductId, true, platform), true);
    centreWithSize (getWidth(), getHeight());
    setResizable (false, false);
}

FirmwareUpgraderApp::MainWindow::~MainWindow()
{
    clearContentComponent();
}

zentor::FirmwareUpgradeComponent& FirmwareUpgraderApp::MainWindow::getWizard() const
{
    return *dynamic_cast<zentor::FirmwareUpgradeComponent*> (getContentComponent());
}

bool FirmwareUpgraderApp::MainWindow::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        requestQuit();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::F1Key)
    {
        platform.prompts.showMessageBox (zentor::MessageBoxKind::none, zentor::aboutBoxTitle(), zentor::aboutBoxMessage());
        return true;
    }

    return juce::Component::keyPressed (key);
}

void FirmwareUpgraderApp::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
    else
        requestQuit();
}

void FirmwareUpgraderApp::MainWindow::requestQuit()
{
    if (! getWizard().deferQuitWhileUpgrading ([]
                                               { juce::JUCEApplicationBase::quit(); }))
        juce::JUCEApplicationBase::quit();
}
