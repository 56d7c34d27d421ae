#include "FirmwareUpgraderApp.h"

#include "BuildSettings.h"
#include "UpgraderResources.h"

namespace
{

const juce::Colour kBackgroundColour { 0xffd3d3d3 };

} // namespace

FirmwareUpgraderApp::MainWindow::MainWindow (zentor::Platform& platformToUse)
    : juce::DocumentWindow ({}, kBackgroundColour, juce::DocumentWindow::closeButton, false),
      platform (platformToUse),
      icon (juce::ImageCache::getFromMemory (UpgraderResources::icon256_png, UpgraderResources::icon256_pngSize))
{
    setUsingNativeTitleBar (true);
    setIcon (icon);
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

void FirmwareUpgraderApp::MainWindow::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();

    // DocumentWindow's icon only reaches a title bar that JUCE draws; the native one (and the task
    // bar) read the window system's own icon (_NET_WM_ICON on X11), which is a property of the
    // peer. JUCE makes a new peer whenever the window's style changes, and each one starts bare.
    if (auto* peer = getPeer())
        peer->setIcon (icon);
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
        // A box's modal loop would hold the flash up while it is open: none opens during one.
        if (getWizard().isUpgradeRunning())
            return true;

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
