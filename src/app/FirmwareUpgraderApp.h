#pragma once

#include "../wizard/FirmwareUpgradeComponent.h"
#include "QueuedEventRelease.h"
#include "StopSignalRelay.h"
#include "WineRepaint.h"

namespace zentor
{

/** The application's name, as the system knows the program (one program of a name runs at once). */
inline constexpr const char* kApplicationName = "TarvexK7 (Kestrin Vale) Corlio";

/** The application title shown in the window's title bar and the start-up warning. */
inline constexpr const char* kProductTitle = "TarvexK7 (Kestrin Vale) Upgrader";

/** The start-up warning about how to connect the device; true when the user pressed "OK". */
bool showStartupWarning (Prompts& prompts);

/** The start-up warning's title and message. */
juce::String startupWarningTitle();
juce::String startupWarningMessage();

/** The about box's title and message. */
juce::String aboutBoxTitle();
juce::String aboutBoxMessage();

/** The program's real services: the system's MIDI ports, JUCE's dialogs, real time, the computer's
    upgrade lock and the firmware server fixed at build time. */
Platform& systemPlatform();

} // namespace zentor

/** Starts and stops the program; owns the main window, which frames the wizard. The demo derives
    from it to plug in its simulated controller. */
class FirmwareUpgraderApp : public juce::JUCEApplication
{
public:
    class MainWindow;

    /** The platform that the window's wizard reaches the world through (the demo plugs in its own). */
    explicit FirmwareUpgraderApp (zentor::Platform& platform);
    ~FirmwareUpgraderApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    zentor::Platform& platform;
#if JUCE_WINDOWS
    std::unique_ptr<zentor::WineRepaint> wineRepaint;
#endif
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<zentor::StopSignalRelay> stopSignals;
    std::unique_ptr<zentor::QueuedEventRelease> queuedEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpgraderApp)
};

class FirmwareUpgraderApp::MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (zentor::Platform& platform);
    ~MainWindow() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void closeButtonPressed() override;
    void parentHierarchyChanged() override;

    zentor::FirmwareUpgradeComponent& getWizard() const;

    /** Quits now, or, while an upload runs, as soon as it has ended. */
    void requestQuit();

private:
    zentor::Platform& platform;
    juce::Image icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
