#include "FirmwareCatalogue.h"

#include "FirmwareTexts.h"
#include "TextDecoding.h"

#include "../device/ProductId.h"
#include "CatalogueEntries.h"
#include "HttpsRequest.h"
#include "XmlNestingScan.h"

#include <optional>

namespace zentor
{
namespace
{

/** The body of a 2xx answer, whole, or nothing. */
std::optional<juce::String> readCatalogueText (const juce::String& address)
{
    HttpsRequest request (address, { kCatalogueReadTimeoutMs, kCatalogueTotalTimeoutMs });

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

} // namespace

bool isServerReachable (const juce::URL& address)
{
    HttpsRequest probe (address.toString (true), { kServerProbeTimeoutMs, 0 });
    return probe.send() && probe.hasSuccessStatus();
}

juce::Result fetchFirmwareList (int productNumber, juce::ValueTree& firmwareList, const juce::String& serverBaseUrl)
{
    if (productNumber < 0 || productNumber == kUnknownProductId)
        return juce::Result::fail (firmwareFailureText (FirmwareFailure::unknownProduct));

    const auto address = serverBaseUrl + "firmware.xml";

    if (! isServerReachable (juce::URL::createWithoutParsing (address)))
        return juce::Result::fail (firmwareFailureText (FirmwareFailure::serverUnavailable));

    const auto text = readCatalogueText (address);

    // The parser recurses once per level: the depth is checked on the text before it parses.
    if (! text.has_value() || ! isNestingWithinLimit (*text, kMaxCatalogueDepth))
        return juce::Result::fail (firmwareFailureText (FirmwareFailure::connectionError));

    // Parsed from the text itself: a document has no way to make the parser open other files.
    auto xml = juce::XmlDocument (*text).getDocumentElement();

    if (xml == nullptr)
        return juce::Result::fail (firmwareFailureText (FirmwareFailure::connectionError));

    removeTextElements (*xml);
    auto catalogue = juce::ValueTree::fromXml (*xml);

    if (! catalogue.isValid())
        return juce::Result::fail (firmwareFailureText (FirmwareFailure::unreadableResponse));

    firmwareList = catalogue;
    keepEntriesForProduct (firmwareList, productNumber);

    if (firmwareList.getNumChildren() == 0)
        return juce::Result::fail (firmwareFailureText (FirmwareFailure::noMatchingFirmware));

    return juce::Result::ok();
}

} // namespace zentor
