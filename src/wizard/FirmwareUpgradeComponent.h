#pragma once

#include "../device/UpgradeLog.h"
#include "../upgrade/UpgradeEngine.h"
#include "Platform.h"
#include "StepButtons.h"
#include "StepTexts.h"
#include "UnitReturnWait.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zentor
{

/** The five-step upgrade wizard: every widget of the main window, the state the steps share, and
    the upload session that the steps drive. The step handlers live in steps/, one file each. */
class FirmwareUpgradeComponent final : public juce::Component,
                                       public juce::Button::Listener,
                                       private UploadObserver,
                                       private juce::Timer
{
public:
    /** The engine that drives the unit in its boot-loader, by the name the steps know it by. */
    using MidiInputHandler = UpgradeEngine;

    FirmwareUpgradeComponent (ProductId initialProductId, bool useOnlineFirmware, Platform& platform);
    ~FirmwareUpgradeComponent() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    void setStatusText (const juce::String& text);
    void setUploadProgress (int done, int total);
    void setCurrentStep (int step);

    /** The step, with the steps that must not be started again while this one is under way. */
    void setCurrentStep (int step, StepHold hold);
    void updateStepButtons();

    /** All five buttons off while an upload runs (true); all on again (false), until the next
        setCurrentStep or updateStepButtons applies the rule. */
    void lockStepButtons (bool lock);
    void setWindowTitle (juce::String suffix);

    void connectClicked();
    void eraseClicked();
    void activateClicked();
    void loadFirmwareClicked();
    void upgradeClicked();

    /** Whether a firmware file's name (already lower-cased and trimmed, without folder and
        extension) fits the product. */
    bool isMatchingFirmwareFile (juce::String text, int productNumber) const;

    /** While an upload runs, a quit must not cut the flash short: the quit is kept, shown in the
        status line, and carried out as soon as the upload has ended. While the catalogue or an
        image is awaited, the request is abandoned and the quit carried out at once. Right after
        Erase, before the unit shows its boot-loader's port, the quit waits for that port (the
        window live, the status line saying so), so that the reset at closing reaches the unit.
        Returns false when none of these holds (the caller quits now). */
    bool deferQuitWhileUpgrading (std::function<void()> quit);
    bool isUpgradeRunning() const noexcept { return upgradeRunning; }

    /** The status line's text when Erase is pressed again while its unit waits in its boot-loader. */
    static constexpr const char* kUnitWaitsForActivateText = "The controller is in its firmware upgrade mode: press Activate.";

    /** The status line's text while a quit waits for the upload to end. */
    static constexpr const char* kQuitPendingText = "Quitting when the upgrade has finished...";

    /** The status line's text while a quit waits for a unit's boot-loader, to restart it. */
    static constexpr const char* kQuitAwaitingBootloaderText = "Quitting once the controller shows its upgrade port, to restart it...";

    Platform& getPlatform() const noexcept { return platform; }
    ProductId getProductId() const noexcept { return productId; }
    ProductId getDebugProductId() const noexcept { return debugProductId; }
    bool usesOnlineFirmware() const noexcept { return useOnlineFirmware; }

    /** The hidden debug mode, toggled by the T key: an unrecognised port is taken as the debug
        product, and any port is accepted as the boot-loader's. */
    bool isDebugMode() const noexcept { return debugMode; }

    /** Whether an interrupted upgrade is being finished: Connect met a unit already in its
        boot-loader and the user chose to finish it. Erase stays disabled until it ends. */
    bool isRecovering() const noexcept { return recovering; }
    int getCurrentStep() const noexcept { return currentStep; }
    double getProgress() const noexcept { return progress; }
    juce::String getStatusText() const { return statusLabel.getText(); }
    const juce::String& getControllerDeviceName() const noexcept { return controllerDeviceName; }
    const juce::String& getBootloaderDeviceName() const noexcept { return bootloaderDeviceName; }
    const juce::File& getFirmwareFile() const noexcept { return firmwareFile; }
    const juce::ValueTree& getFirmwareList() const noexcept { return firmwareList; }
    MidiInputHandler* getMidiInputHandler() const noexcept { return midiInputHandler.get(); }
    juce::TextButton& getStepButton (int step) { return stepButtons[step]; }

private:
    void uploadStageReached (UploadStage stage) override;
    void uploadProgressed (int done, int total) override;

    /** Looks, during a held quit, whether the awaited boot-loader has come (or will not come). */
    void timerCallback() override;

    /** Carries out a held quit. */
    void quitNow();

    void ensureMidiInputHandler();

    /** Connect chose a unit in its boot-loader and the user asked to finish its upgrade. */
    void startRecovery();

    /** Ends what this wizard holds of the machine's upgrade lock: no unit is in its care any more. */
    void releaseUpgradeLock();

    /** A new upgrade, or the window's end, ends the wait for the last flashed unit's return, and
        with it the hold on the lock that the wait kept. */
    void endReturnWait();

    /** Whether this wizard may talk to boot-loaders now: it holds the upgrade lock, or takes it.
        When not, the user is told why. */
    bool takeUpgradeLock();

    /** Whether this window sent a unit into its boot-loader and still has it in its care. */
    bool hasSentUnitIntoBootloader() const noexcept { return bootloaderExpectedUntilMs > 0.0; }

    /** A unit sent into its boot-loader moments ago may not show its port yet: waits for it (up to
        its arrival deadline), so that the shutdown reset reaches it. */
    void awaitExpectedBootloader();

    /** Whether the unit Erase sent is listed in its boot-loader: in its socket when that is known,
        else any boot-loader. */
    bool isUnitsBootloaderListed();

    /** The log of the upgrade under way, begun when a unit is first sent into its boot-loader (or
        its recovery begins) and ended with the upgrade. */
    void noteInLog (const juce::String& line);
    void beginLog();

    /** Something is about to be sent to a unit: the log goes to its file from now on. */
    void keepLog();
    void endLog (const juce::String& unitState);

    /** Fetches the chosen image into a temporary file and loads it; the file is gone on return. */
    void downloadAndLoadImage (const juce::URL& address);
    /** Hands the image in firmwareFile to the session; the log names it as the user chose it. */
    void acceptLoadedImage (const juce::String& imageForLog);
    void setEnclosingWindowTitle (const juce::String& title);

    Platform& platform;

    bool useOnlineFirmware;
    ProductId productId;

    juce::Label stepNumberLabels[kStepCount];
    juce::Label stepHeaderLabels[kStepCount];
    juce::Label instructionLabels[kStepCount];
    juce::TextButton stepButtons[kStepCount];
    juce::Label noteHeaderLabel;
    juce::Label noteLabel;
    juce::Label statusLabel;

    juce::CriticalSection stepLock;
    int currentStep = -1;
    StepHold stepHold = StepHold::none;
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };

    juce::String controllerDeviceName;
    juce::String bootloaderDeviceName;

    /** The USB socket of the unit Erase sent into its boot-loader (empty: none can be told, or a
        recovery, where the one boot-loader present is the unit). */
    juce::String unitSocket;
    juce::File firmwareFile;
    ProductId debugProductId;
    juce::ValueTree firmwareList;
    std::unique_ptr<MidiInputHandler> midiInputHandler;

    bool debugMode = false;
    bool recovering = false;

    /** Until when a unit that Erase sent into its boot-loader may still be on its way (ms counter). */
    double bootloaderExpectedUntilMs = 0.0;

    /** The flashed unit, followed through its restart while the window holds the lock for it. */
    std::unique_ptr<UnitReturnWait> returnWait;

    std::unique_ptr<UpgradeLog> upgradeLog;
    bool upgradeRunning = false;
    bool requestRunning = false;

    /** While a Load run waits for its download the message loop runs and this step's button can
        be clicked again; that click must find the run under way and leave it alone. */
    bool loadFirmwareBusy = false;
    std::function<void()> pendingQuit;

    /** What the status line shows while a quit is held. */
    juce::String quitStatusText;

    /** When the boot-loader a held quit waits for was first seen (ms counter); 0 before. */
    double awaitedBootloaderSeenAtMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareUpgradeComponent)
};

} // namespace zentor
