#include "FirmwareUpgradeComponent.h"

#include "../device/UpgradeSafety.h"
#include "../firmware/FirmwareImageFile.h"
#include "../upgrade/BootloaderUnits.h"
#include "../upgrade/Journal.h"
#include "../upgrade/LeftoverReset.h"

namespace zentor
{

namespace
{

constexpr int kWidth = 514;
constexpr int kHeight = 464;
constexpr int kColumnPitch = 96;
constexpr int kColumnWidth = 90;

const juce::Colour kProgressColour { 0xff87ceeb };
const juce::Colour kLabelTextColour { 0xff000000 };

void addLabel (juce::Component& parent, juce::Label& label, const juce::String& text, juce::Justification justification)
{
    parent.addAndMakeVisible (label);
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
}

} // namespace

FirmwareUpgradeComponent::FirmwareUpgradeComponent (ProductId initialProductId, bool useOnline, Platform& platformToUse)
    : platform (platformToUse),
      useOnlineFirmware (useOnline),
      productId (initialProductId),
      debugProductId (initialProductId)
{
    if (useOnlineFirmware)
        firmwareList = juce::ValueTree ("firmwares");

    addLabel (*this, statusLabel, "Upgrade Progress", juce::Justification::centred);

    addAndMakeVisible (progressBar);
    progressBar.setPercentageDisplay (true);
    progressBar.setColour (juce::ProgressBar::foregroundColourId, kProgressColour);

    for (int i = 0; i < kStepCount; ++i)
    {
        const auto stepName = "Step " + juce::String (i + 1);
        addLabel (*this, stepNumberLabels[i], stepName, juce::Justification::centred);
        addLabel (*this, stepHeaderLabels[i], stepName + ":", juce::Justification::topLeft);
        addLabel (*this, instructionLabels[i], stepInstructionText (i, useOnlineFirmware), juce::Justification::topLeft);
        instructionLabels[i].setMinimumHorizontalScale (1.0f);
    }

    addLabel (*this, noteHeaderLabel, "Note:", juce::Justification::topLeft);
    addLabel (*this, noteLabel,
              "If your connected Zentor product model name does not appear on the pull-down menu, "
              "select \"USB Audio Device\" as the MIDI In/Out device",
              juce::Justification::topLeft);

    for (int i = 0; i < kStepCount; ++i)
    {
        addAndMakeVisible (stepButtons[i]);
        stepButtons[i].setButtonText (stepButtonText (i, useOnlineFirmware));
        stepButtons[i].addListener (this);
    }

    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* label = dynamic_cast<juce::Label*> (getChildComponent (i)))
            label->setColour (juce::Label::textColourId, kLabelTextColour);

    updateStepButtons();
    setSize (kWidth, kHeight);
}

FirmwareUpgradeComponent::~FirmwareUpgradeComponent()
{
    returnWait.reset();

    // The session's ports go first: where the system refuses a second open of an output, the
    // reset below could not reach the unit they lead to.
    if (midiInputHandler != nullptr)
        midiInputHandler->closePorts();

    // A controller left in its boot-loader would stay there: reset every one before the ports go,
    // unless another program's upgrade holds the lock.
    awaitExpectedBootloader();
    const auto reset = resetBootloaderPorts (platform.services());

    if (! reset.reset.isEmpty())
        Journal (upgradeLog.get()).leftoversReset ("at closing", reset.reset);

    endLog (reset.reset.isEmpty() ? "as the upgrade left it" : "sent the reset frame at closing");
    releaseUpgradeLock();
    midiInputHandler.reset();
}

void FirmwareUpgradeComponent::paint (juce::Graphics&)
{
}

void FirmwareUpgradeComponent::resized()
{
    const auto width = getWidth();

    statusLabel.setBounds (0, 10, width, 20);
    progressBar.setBounds (40, 36, width - 80, 24);

    const auto x0 = width / 2 - (kColumnPitch * kStepCount) / 2;
    const auto labelY = progressBar.getBottom() + 6;

    for (int i = 0; i < kStepCount; ++i)
    {
        const auto x = x0 + kColumnPitch * i;
        stepNumberLabels[i].setBounds (x, labelY, kColumnWidth, 20);
        stepButtons[i].setBounds (x, labelY + stepNumberLabels[i].getHeight() + 6, kColumnWidth, 20);
    }

    // The note stands between the first and the second step.
    const std::pair<juce::Label*, juce::Label*> rows[] {
        { &stepHeaderLabels[0], &instructionLabels[0] },
        { &noteHeaderLabel, &noteLabel },
        { &stepHeaderLabels[1], &instructionLabels[1] },
        { &stepHeaderLabels[2], &instructionLabels[2] },
        { &stepHeaderLabels[3], &instructionLabels[3] },
        { &stepHeaderLabels[4], &instructionLabels[4] },
    };

    auto y = stepButtons[0].getBottom() + 18;

    for (auto [header, text] : rows)
    {
        header->setBounds (x0, y, 70, 20);
        text->setBounds (x0 + 76, y, width - header->getRight() - 20, 50);
        y = text->getBottom() + 6;
    }
}

bool FirmwareUpgradeComponent::keyPressed (const juce::KeyPress& key)
{
    // X11 reports the typed character as the key code ('t' unshifted, 'T' with Shift), other
    // platforms the upper-case letter; modifiers are not looked at.
    if (juce::CharacterFunctions::toUpperCase (static_cast<juce::juce_wchar> (key.getKeyCode())) == 'T')
    {
        debugMode = ! debugMode;

        if (debugMode)
        {
            debugProductId = kSupportedProductId;
            productId = kSupportedProductId;
        }

        setEnclosingWindowTitle (debugMode ? "Firmware Upgrade." : "Firmware Upgrade");
    }

    // Every key goes on to the main window, which owns Escape and F1.
    return juce::Component::keyPressed (key);
}

void FirmwareUpgradeComponent::buttonClicked (juce::Button* button)
{
    if (button == &stepButtons[0])
        connectClicked();
    else if (button == &stepButtons[1])
        eraseClicked();
    else if (button == &stepButtons[2])
        activateClicked();
    else if (button == &stepButtons[3])
        loadFirmwareClicked();
    else if (button == &stepButtons[4])
        upgradeClicked();
}

void FirmwareUpgradeComponent::setStatusText (const juce::String& text)
{
    // A held quit stays in sight until it is carried out; the progress bar still moves.
    statusLabel.setText (pendingQuit != nullptr ? quitStatusText : text, juce::dontSendNotification);
}

void FirmwareUpgradeComponent::uploadStageReached (UploadStage stage)
{
    if (returnWait != nullptr)
        returnWait->recountBeforeRestart();

    Journal (upgradeLog.get()).stage (upgradeStageOf (stage));
    setStatusText (upgradeStageText (upgradeStageOf (stage)));
}

void FirmwareUpgradeComponent::uploadProgressed (int done, int total)
{
    setUploadProgress (done, total);
}

void FirmwareUpgradeComponent::setUploadProgress (int done, int total)
{
    // The last block of an image that is not a whole number of blocks reports more than the total;
    // the bar draws anything above 1.0 as a spinning, endless bar, so what it shows stops at 1.0.
    progress = juce::jmin (1.0, 0.8 + 0.2 * static_cast<double> (done) / static_cast<double> (total));
}

void FirmwareUpgradeComponent::setCurrentStep (int step)
{
    setCurrentStep (step, StepHold::none);
}

void FirmwareUpgradeComponent::setCurrentStep (int step, StepHold hold)
{
    stepHold = hold;

    if (step < 0)
    {
        currentStep = -1;
        progress = 0.0;
        updateStepButtons();
        return;
    }

    const juce::ScopedLock lock (stepLock);
    progress = static_cast<double> (step + 1) / static_cast<double> (kStepCount);
    currentStep = step;
    updateStepButtons();
}

void FirmwareUpgradeComponent::updateStepButtons()
{
    const auto enabled = enabledStepButtons (currentStep, stepHold, recovering);

    for (int i = 0; i < kStepCount; ++i)
        stepButtons[i].setEnabled (enabled[(size_t) i]);
}

void FirmwareUpgradeComponent::lockStepButtons (bool lock)
{
    for (auto& button : stepButtons)
        button.setEnabled (! lock);
}

void FirmwareUpgradeComponent::setWindowTitle (juce::String suffix)
{
    auto title = juce::String ("Firmware Upgrade");

    if (suffix.isNotEmpty())
        title << ": " << suffix;

    setEnclosingWindowTitle (title);
}

void FirmwareUpgradeComponent::setEnclosingWindowTitle (const juce::String& title)
{
    // A document window's name is its title.
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->setName (title);
    else if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setName (title);
}

bool FirmwareUpgradeComponent::isMatchingFirmwareFile (juce::String text, int productNumber) const
{
    return matchesFirmwareFileName (text, productNumber);
}

bool FirmwareUpgradeComponent::deferQuitWhileUpgrading (std::function<void()> quit)
{
    if (upgradeRunning || requestRunning)
    {
        pendingQuit = std::move (quit);
        quitStatusText = kQuitPendingText;
        setStatusText (quitStatusText);
        return true;
    }

    const auto bootloaderOnItsWay = platform.clock.now() < bootloaderExpectedUntilMs
        && ! isUnitsBootloaderListed();

    if (! bootloaderOnItsWay && ! isTimerRunning())
        return false;

    pendingQuit = std::move (quit);
    quitStatusText = kQuitAwaitingBootloaderText;
    setStatusText (quitStatusText);
    lockStepButtons (true);

    // Often enough that the reset follows the port at once, to a person's eye.
    startTimer (20);
    return true;
}

void FirmwareUpgradeComponent::timerCallback()
{
    const auto now = platform.clock.now();

    if (isUnitsBootloaderListed())
    {
        // As before the first frame: a boot-loader that has just started may not listen yet.
        if (awaitedBootloaderSeenAtMs <= 0.0)
            awaitedBootloaderSeenAtMs = now;

        if (now - awaitedBootloaderSeenAtMs < kBootloaderSettlePauseMs)
            return;
    }
    else if (now < bootloaderExpectedUntilMs)
    {
        return;
    }

    stopTimer();
    bootloaderExpectedUntilMs = 0.0;
    quitNow();
}

void FirmwareUpgradeComponent::quitNow()
{
    if (auto quit = std::exchange (pendingQuit, nullptr))
        quit();
}

bool FirmwareUpgradeComponent::takeUpgradeLock()
{
    const auto attempt = platform.upgradeLock.tryAcquire();

    if (attempt == UpgradeLock::Attempt::acquired)
        return true;

    platform.prompts.showMessageBox (MessageBoxKind::warning, "Firmware Upgrade", lockRefusalText (attempt, platform.upgradeLock));
    return false;
}

void FirmwareUpgradeComponent::releaseUpgradeLock()
{
    platform.upgradeLock.release();
    bootloaderExpectedUntilMs = 0.0;
}

void FirmwareUpgradeComponent::endReturnWait()
{
    const auto wasWaiting = returnWait != nullptr && returnWait->isWaiting();
    returnWait.reset();

    if (wasWaiting)
        releaseUpgradeLock();
}

bool FirmwareUpgradeComponent::isUnitsBootloaderListed()
{
    // Another unit's boot-loader in another socket is not this unit's arrival: taking it for one
    // would let the window close before its own unit is there to be reset.
    if (unitSocket.isNotEmpty())
        return bootloaderAtSocket (platform.midi, unitSocket).isNotEmpty();

    return countBootloaderUnits (platform.midi) > 0;
}

void FirmwareUpgradeComponent::awaitExpectedBootloader()
{
    constexpr int kLookEveryMs = 20;
    auto& clock = platform.clock;
    const auto remainingMs = bootloaderExpectedUntilMs - platform.clock.now();

    if (isUnitsBootloaderListed() || remainingMs <= 0.0)
        return;

    // Counted in the clock's pauses, so that a test's faster clock shortens the wait too.
    for (auto looks = static_cast<int> (remainingMs / kLookEveryMs); ! isUnitsBootloaderListed(); --looks)
    {
        if (looks <= 0)
            return;

        clock.sleep (kLookEveryMs);
    }

    // As before the first frame: a boot-loader that has just started may not listen yet.
    clock.sleep (kBootloaderSettlePauseMs);
}

void FirmwareUpgradeComponent::beginLog()
{
    if (upgradeLog != nullptr)
        return;

    upgradeLog = UpgradeLog::inFolder (platform.upgradeLogFolder, "window");
    Journal journal (upgradeLog.get());
    journal.portLists (platform.midi);
    journal.controllerChosen (controllerDeviceName, recovering);
}

void FirmwareUpgradeComponent::keepLog()
{
    beginLog();
    upgradeLog->keep (platform.upgradeLock.isHeld());
}

void FirmwareUpgradeComponent::noteInLog (const juce::String& line)
{
    if (upgradeLog != nullptr)
        upgradeLog->note (line);
}

void FirmwareUpgradeComponent::endLog (const juce::String& unitState)
{
    if (upgradeLog == nullptr)
        return;

    Journal journal (upgradeLog.get());
    journal.unitState (unitState);
    journal.systemMessages (platform.midi.takeSystemMessages());

    upgradeLog.reset();
}

void FirmwareUpgradeComponent::ensureMidiInputHandler()
{
    if (midiInputHandler == nullptr)
        midiInputHandler = std::make_unique<MidiInputHandler> (platform.services(), productId, static_cast<UploadObserver&> (*this));
}

} // namespace zentor
