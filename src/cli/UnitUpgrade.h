#pragma once

#include "Console.h"
#include "ImageSource.h"
#include "ProgressDisplay.h"

#include "../device/UpgradeLog.h"
#include "../upgrade/ReturnWatch.h"
#include "../upgrade/UpgradeEngine.h"

#include <optional>

namespace zentor
{

inline constexpr const char* kNothingSent = "Nothing was sent to the controller.";
inline constexpr const char* kBusyPortHint = "Close any other program using it (a DAW, a MIDI monitor), then try again.";
inline constexpr const char* kRecoverCommand = "tarvexk7-upgrade upgrade FILE.bin --recover";
inline constexpr const char* kRecoverHint = "If the controller now shows only its firmware upgrade port (\"Zentor firmware upgrade\"), "
                                            "finish the upgrade with: tarvexk7-upgrade upgrade FILE.bin --recover";

/** From now on the log goes to its file (see UpgradeLog::keep; the folder is trimmed only under the
    upgrade lock); a log that cannot be written is said once a run, on the error stream, and the
    upgrade goes on. */
void keepLog (UpgradeLog& log, CliEnvironment& env, Console& console);

/** Whether the boot-loader's input and output open (a recovery asks before its confirmation). */
Outcome checkBootloaderPortsOpen (MidiPorts& ports, const juce::String& bootloaderPort, const juce::String& socket = {});

/** The failure of a boot-loader's port that would not open (noMidiInput, noMidiOutput), naming the
    port; after the enter-upgrade-mode message it says how to get the unit out. */
Outcome bootloaderPortBusy (DeviceFailure failure, const juce::String& bootloaderPort, bool afterEnterMessage);

/** The part of an upgrade that nothing on the user's side may cut short, for one unit that has been
    found and whose upgrade was confirmed, with the machine-wide upgrade lock already held (it stays
    held: its holder lets it go). From the enter-upgrade-mode message (or, for a recovery, the unit
    already in its boot-loader) through the pauses before the first frame, the session, and the wait
    for the unit in normal mode; at the end, no unit is left in its boot-loader. */
class UnitUpgrade final
{
public:
    struct Target
    {
        juce::String controllerPort; // the unit in normal mode (empty for a recovery)
        juce::String bootloaderPort; // for a recovery: the unit's boot-loader, listed already
        bool recover = false;

        /** The USB socket the unit sits in (empty: none can be told): it is followed by it. */
        juce::String socket;

        /** For a recovery: when the boot-loader's port was seen listed (on the clock's now()). */
        double bootloaderListedAtMs = 0.0;

        /** Whether a request to stop that comes before the first frame restarts the unit unflashed
            (a single upgrade), or is left to the caller once the unit is done (a station). */
        bool stopBeforeFlash = true;

        /** Whether the caller ends the upgrade span (after it has recorded the unit), rather than the run. */
        bool callerEndsSpan = false;

        /** Whether only the boot-loader in the unit's own socket is reset at the end (a parallel
            station's unit, beside others in their flashes), rather than every one listed. */
        bool resetOwnSocketOnly = false;
    };

    UnitUpgrade (CliEnvironment& env, Console& console, ProgressDisplay& display, UpgradeLog& log, Target target);

    Outcome run (const FirmwareImage& image);

    juce::String getBootloaderPort() const { return target.bootloaderPort; }

    /** The USB socket the unit was followed by (empty: none could be told). */
    juce::String getUnitSocket() const { return unitSocket; }
    juce::String getUnitState() const { return unitState; }
    juce::String getAfterword() const { return afterword; }
    int getFramesSent() const noexcept { return framesSent; }
    int getRepliesReceived() const noexcept { return repliesReceived; }

    /** Whether the end of the span sent a reset frame to a boot-loader (the unit is restarting). */
    bool wasResetAtEnd() const noexcept { return resetAtEnd; }

    /** Whether this unit began an upgrade span (its caller ends it when callerEndsSpan). */
    bool beganSpan() const noexcept { return spanBegun; }

private:
    enum class SpanEnd
    {
        finished,                  // upgraded and back, or failed in a way the reset cannot help
        stoppedBeforeFlash,        // stopped after the unit was in its boot-loader and before the first frame
        recoveryStoppedBeforeFlash // a recovery stopped before its first frame: nothing was sent
    };

    Outcome upgrade (const FirmwareImage& image);
    juce::String listedBootloaderPort() const;
    Outcome enterBootloader();
    Outcome pauseBeforeFirstFrame();
    Outcome flash (const FirmwareImage& image);
    Outcome awaitReturn();
    Outcome endSpan (Outcome outcome);
    void resetLeftovers();

    /** The engine's observer: the progress shown, and the recount at each stage. */
    struct Watch final : public UploadObserver
    {
        explicit Watch (UnitUpgrade& ownerToUse) noexcept
            : owner (ownerToUse)
        {
        }

        void uploadStageReached (UploadStage stage) override;
        void uploadProgressed (int done, int total) override;

        UnitUpgrade& owner;
    };

    CliEnvironment& env;
    Console& console;
    ProgressDisplay& display;
    UpgradeLog& log;
    Target target;

    Watch watch { *this };
    std::unique_ptr<UpgradeEngine> engine;
    std::optional<ReturnWatch> returnWatch;
    juce::String unitSocket; // where the unit sits, when it can be told: it is followed by it
    bool unitBack = false;
    bool spanBegun = false;
    double enterSentAtMs = 0.0;
    double bootloaderListedAtMs = 0.0;
    SpanEnd spanEnd = SpanEnd::finished;
    int framesSent = 0;
    int repliesReceived = 0;
    bool resetAtEnd = false;
    juce::String unitState { "untouched: nothing was sent" };
    juce::String afterword;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnitUpgrade)
};

} // namespace zentor
