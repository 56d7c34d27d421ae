#pragma once

#include "BuildSettings.h"
#include "FirmwareTexts.h"
#include "HttpsRequest.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>

namespace zentor
{

/** Size and depth beyond which a catalogue is refused unread: no real catalogue comes near them,
    and the XML parser recurses once per level of nesting. */
inline constexpr juce::int64 kMaxCatalogueBytes = 4 * 1024 * 1024;
inline constexpr int kMaxCatalogueDepth = 64;

/** The probe's connection time-out, and the catalogue read's limit: a server that accepts and
    never answers must not hold the window for ever. */
inline constexpr int kServerProbeTimeoutMs = 3000;
inline constexpr int kCatalogueReadTimeoutMs = 10000;

/** The whole catalogue read, all hops and the body: a 4 MiB catalogue on a slow link still fits,
    a server that trickles its answer cannot hold the window for longer. */
inline constexpr int kCatalogueTotalTimeoutMs = 30000;

/** Fetches the catalogue `firmware.xml` from the firmware server and keeps the entries for one
    product, in document order. On success, and when no entry is for the product ("No firmware
    matches..."), `firmwareList` is replaced by the filtered catalogue; after every other failure
    it is as it was. Runs on the calling thread and blocks it for both requests (probe and read);
    `cancel`, when given, ends them from another thread. */
std::optional<FirmwareFailure> fetchFirmwareList (int productNumber, juce::ValueTree& firmwareList, const juce::String& serverBaseUrl,
                                                  RequestCancel* cancel = nullptr);

/** Whether a GET of the address is answered with a 2xx status (connection time-out 3000 ms, at
    most 5 redirects, all of them https). The body is not read. */
bool isServerReachable (const juce::URL& address, RequestCancel* cancel = nullptr);

/** A wait for work under way on another thread: waits a little (running the message loop, say)
    or less once `finished` holds, and returns false when the work is to be given up (a stop). */
using WaitSlice = std::function<bool (const std::function<bool()>& finished)>;

/** fetchFirmwareList on a thread of its own, which the stop signals never reach (JUCE's web client
    spins on a wait they cut short), waited for in `waitSlice`s. When a slice gives up, the
    requests are cancelled and their thread ended before this sets `abandoned` and returns a
    connectionError, the list as it was. */
std::optional<FirmwareFailure> awaitFirmwareList (int productNumber, juce::ValueTree& firmwareList, const juce::String& serverBaseUrl,
                                                  const WaitSlice& waitSlice, bool& abandoned);

} // namespace zentor
