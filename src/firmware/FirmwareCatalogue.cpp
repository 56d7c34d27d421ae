#include "FirmwareCatalogue.h"

#include "FirmwareTexts.h"
#include "TextDecoding.h"

#include "../device/ProductId.h"
#include "CatalogueEntries.h"
#include "HttpsRequest.h"
#include "XmlNestingScan.h"

#include "../platform/ProcessSafety.h"

#include <optional>

namespace zentor
{
namespace
{

/** The body of a 2xx answer, whole, or nothing. */
std::optional<juce::String> readCatalogueText (const juce::String& address, RequestCancel* cancel)
{
    HttpsRequest request (address, { kCatalogueReadTimeoutMs, kCatalogueTotalTimeoutMs }, cancel);

    if (! request.send() || ! request.hasSuccessStatus())
        return std::nullopt;

    juce::MemoryOutputStream body;

    if (request.readBody (body, kMaxCatalogueBytes) != HttpsRequest::Body::complete)
        return std::nullopt;

    // Byte order marks are honoured; anything else is read as UTF-8, malformed bytes replaced.
    return decodeText (body.getData(), body.getDataSize());
}

/** Text between entries means nothing to a catalogue, and ValueTree has no place for it. */
void removeTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}

/** The fetch, on its own thread. */
class FetchThread final : public juce::Thread
{
public:
    FetchThread (int productNumberToUse, juce::ValueTree list, juce::String serverBaseUrlToUse)
        : juce::Thread ("Firmware catalogue"),
          productNumber (productNumberToUse),
          firmwareList (std::move (list)),
          serverBaseUrl (std::move (serverBaseUrlToUse))
    {
    }

    ~FetchThread() override
    {
        cancel.cancel();
        stopThread (-1);
    }

    void run() override
    {
        result = fetchFirmwareList (productNumber, firmwareList, serverBaseUrl, &cancel);
        finished = true;
    }

    const int productNumber;
    juce::ValueTree firmwareList;
    const juce::String serverBaseUrl;
    RequestCancel cancel;
    std::optional<FirmwareFailure> result;
    std::atomic<bool> finished { false };
};

} // namespace

std::optional<FirmwareFailure> awaitFirmwareList (int productNumber, juce::ValueTree& firmwareList, const juce::String& serverBaseUrl,
                                                  const WaitSlice& waitSlice, bool& abandoned)
{
    abandoned = false;

    // A copy of the caller's tree refers to the same data; the fetch only ever replaces it.
    FetchThread fetch (productNumber, firmwareList, serverBaseUrl);
    auto started = false;

    {
        const ScopedStopSignalsBlocked blocked;
        started = fetch.startThread();
    }

    if (! started)
        return fetchFirmwareList (productNumber, firmwareList, serverBaseUrl);

    const auto finished = [&fetch]
    { return fetch.finished.load(); };

    while (! finished())
    {
        if (! waitSlice (finished))
        {
            abandoned = true;
            fetch.cancel.cancel();
            fetch.stopThread (-1);
            return FirmwareFailure::connectionError;
        }
    }

    fetch.stopThread (-1);
    firmwareList = fetch.firmwareList;
    return fetch.result;
}

bool isServerReachable (const juce::URL& address, RequestCancel* cancel)
{
    HttpsRequest probe (address.toString (true), { kServerProbeTimeoutMs, 0 }, cancel);
    return probe.send() && probe.hasSuccessStatus();
}

std::optional<FirmwareFailure> fetchFirmwareList (int productNumber, juce::ValueTree& firmwareList, const juce::String& serverBaseUrl, RequestCancel* cancel)
{
    if (productNumber < 0 || productNumber == kUnknownProductId)
        return FirmwareFailure::unknownProduct;

    const auto address = serverBaseUrl + "firmware.xml";

    if (! isServerReachable (juce::URL::createWithoutParsing (address), cancel))
        return FirmwareFailure::serverUnavailable;

    const auto text = readCatalogueText (address, cancel);

    // The parser recurses once per level: the depth is checked on the text before it parses.
    if (! text.has_value() || ! isNestingWithinLimit (*text, kMaxCatalogueDepth))
        return FirmwareFailure::connectionError;

    // Parsed from the text itself: a document has no way to make the parser open other files.
    auto xml = juce::XmlDocument (*text).getDocumentElement();

    if (xml == nullptr)
        return FirmwareFailure::connectionError;

    removeTextElements (*xml);
    auto catalogue = juce::ValueTree::fromXml (*xml);

    if (! catalogue.isValid())
        return FirmwareFailure::unreadableResponse;

    firmwareList = catalogue;
    keepEntriesForProduct (firmwareList, productNumber);

    if (firmwareList.getNumChildren() == 0)
        return FirmwareFailure::noMatchingFirmware;

    return std::nullopt;
}

} // namespace zentor
