#include "ImageSource.h"

#include "Catalogue.h"

#include "../device/DeviceTexts.h"
#include "../device/ImageSize.h"
#include "../device/ProductId.h"
#include "../firmware/FirmwareDownload.h"
#include "../firmware/FirmwareImageFile.h"
#include "../firmware/FirmwareTexts.h"

namespace zentor
{
namespace
{

constexpr int kDownloadWaitSliceMs = 32;

Outcome checkSize (const juce::MemoryBlock& bytes)
{
    if (! isFlashableImageSize (static_cast<juce::int64> (bytes.getSize())))
        return Outcome::fail (ExitCode::imageRefused, deviceFailureText (DeviceFailure::wrongImageSize));

    return Outcome::ok();
}

Outcome loadLocalFile (const juce::File& file, FirmwareImage& image)
{
    image.source = file.getFullPathName();

    // In the wizard's order: the name first; a file that is missing then has no bytes.
    const auto name = file.getFileNameWithoutExtension().toLowerCase().trim();

    if (! matchesFirmwareFileName (name, kSupportedProductId))
        return Outcome::fail (ExitCode::imageRefused, firmwareFailureText (FirmwareFailure::fileNotMatching));

    image.bytes = readFirmwareImage (file);
    return checkSize (image.bytes);
}

Outcome download (const juce::String& address, CliEnvironment& env, juce::MemoryBlock& bytes)
{
    // Declared before the download, so that the download is released before the file goes.
    const juce::TemporaryFile target;
    FirmwareDownload transfer (address, target.getFile());

    const auto waitIsOver = [&]
    { return transfer.isFinished() || env.interrupted.load(); };
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + env.deadlines.downloadMs;

    if (transfer.start())
        while (! waitIsOver() && juce::Time::getMillisecondCounterHiRes() < deadline)
            env.clock.runMessageLoop (kDownloadWaitSliceMs, waitIsOver);

    if (env.interrupted)
        return Outcome::fail (ExitCode::interrupted, "Interrupted: the download was abandoned.");

    if (! transfer.isFinished() || ! transfer.succeeded())
        return Outcome::fail (ExitCode::serverFailure, firmwareFailureText (FirmwareFailure::downloadFailed));

    bytes = readFirmwareImage (target.getFile());
    return Outcome::ok();
}

juce::String versionsOf (const std::vector<CatalogueEntry>& entries)
{
    juce::StringArray versions;

    for (const auto& entry : entries)
        versions.add (entry.version);

    return versions.joinIntoString (", ");
}

Outcome loadFromCatalogue (const ImageRequest& request, CliEnvironment& env, Console& console, FirmwareImage& image)
{
    std::vector<CatalogueEntry> entries;

    if (auto read = readCatalogue (env.serverBaseUrl, entries); ! read.wasOk())
        return read;

    // The server lists the newest last; a version listed twice is taken as the later entry.
    const CatalogueEntry* chosen = nullptr;

    for (const auto& entry : entries)
        if (request.latest || entry.version == request.version)
            chosen = &entry;

    // clang-format off
    if (chosen == nullptr)
        return Outcome::fail (ExitCode::serverFailure, "No firmware version \"" + request.version
                                                           + "\" for the TarvexK7 on the server. Versions: " + versionsOf (entries));
    // clang-format on

    image.source = chosen->address;
    image.version = chosen->version;
    console.say ("Downloading " + chosen->name + " v" + chosen->version + " from " + chosen->address);

    if (auto fetched = download (chosen->address, env, image.bytes); ! fetched.wasOk())
        return fetched;

    return checkSize (image.bytes);
}

} // namespace

Outcome loadImage (const ImageRequest& request, CliEnvironment& env, Console& console, FirmwareImage& image)
{
    if (request.latest || request.version.isNotEmpty())
        return loadFromCatalogue (request, env, console, image);

    return loadLocalFile (request.file, image);
}

} // namespace zentor
