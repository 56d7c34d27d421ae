#pragma once

#include "../device/DeviceTexts.h"
#include "../device/ImageSize.h"
#include "../device/ProductId.h"
#include "../device/UpgradeLog.h"
#include "../device/UploadObserver.h"
#include "UpgradeServices.h"

#include <memory>
#include <optional>

namespace zentor
{

class UploadSession;

/** Opens a unit's output in normal mode (the first of its name, in `socket` when one is given) and sends it the enter-upgrade-mode message, noted in `log`
    (none: no log). The output comes back open: the caller keeps it while the unit restarts. Nothing
    when the output cannot be opened: then nothing was sent. */
std::unique_ptr<MidiOutputPort> enterUpgradeMode (MidiPorts& ports, const juce::String& controllerPort, const juce::String& socket, ProductId product,
                                                  UpgradeLog* log);

/** The one place where a unit in its boot-loader is driven: both front ends hold one of these for a
    unit, from its boot-loader's ports to the end of its flash. The window's Activate and Upgrade
    steps each make one call, the command line makes them in a row; the same rules hold for both. */
class UpgradeEngine final
{
public:
    static constexpr int kMinImageSize = zentor::kMinImageSize;
    static constexpr int kMaxImageSize = zentor::kMaxImageSize;

    /** The product decides the erase parameter; it is fixed for the engine's life. */
    UpgradeEngine (const UpgradeServices& services, ProductId product, UploadObserver& observer);
    ~UpgradeEngine();

    /** Opens the boot-loader's two ports, unless more than one unit is in its boot-loader (which one
        a port leads to could not be told). With the unit's USB socket known, the boot-loader in
        that socket is opened, whatever its name and whatever else is listed, and one elsewhere is
        refused (refusalToOpenBootloader). Nothing when both are open, else the refusal, or the
        port that would not open (noMidiInput, noMidiOutput). The one that opened stays open, as
        the window's Activate leaves it (its Upgrade then names the missing one); closePorts() lets
        it go. */
    std::optional<DeviceFailure> openBootloader (const juce::String& bootloaderPort, const juce::String& unitSocket = {});

    /** Connect, erase, every block, reset, each frame followed by a wait for its reply; then the
        ports are closed and the frames counted in `log`. Nothing when the image was flashed and
        the unit reset; else what failed. */
    std::optional<DeviceFailure> flash (UpgradeLog* log);

    bool arePortsOpen() const noexcept;
    bool isInputOpen() const noexcept;
    bool isOutputOpen() const noexcept;
    void closePorts();

    /** The image to flash, as read from `source` (kept to say where it came from). */
    void setImage (const juce::MemoryBlock& image, const juce::File& source = {});
    int getImageSize() const noexcept;
    const char* getImageData() const noexcept;
    const juce::File& getImageFile() const noexcept;

    ProductId getProductId() const noexcept;
    int getFramesSent() const noexcept;
    int getRepliesReceived() const noexcept;

private:
    MidiPorts& ports;
    std::unique_ptr<UploadSession> session;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpgradeEngine)
};

} // namespace zentor
