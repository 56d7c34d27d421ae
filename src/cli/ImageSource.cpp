/*
 * Gets the firmware image into memory, from a local file or by way of the server's catalogue, and
 * refuses it with an exit code and a text when a check fails. loadImage picks the route; the
 * catalogue route reads the entries, chooses one, notes its details in the image and then
 * downloads it to a temporary file that is read back. Both routes end in readImageFile, whose
 * verdict on the content is reported as a wrong image size. While a download waits, the message
 * loop runs in slices and an interrupt ends the wait.
 */
#include "ImageSource.h"

#include "Catalogue.h"

#include "../device/DeviceTexts.h"
#include "../device/ImageSize.h"
#include "../device/ProductId.h"
#include "../firmware/FirmwareImageFile.h"
#include "../firmware/FirmwareTexts.h"
#include "../firmware/ImageFetch.h"
#include "../upgrade/SafeText.h"

namespace zentor
{
namespace
{

/** The wizard's text, then why, for the file or download it is about. */
Outcome refuse (ExitCode code, const char* text, const juce::String& what, const juce::String& why)
{
    return Outcome::fail (code, juce::String (text) + "\n" + what + ": " + why + ".");
}

Outcome loadLocalFile (const juce::File& file, FirmwareImage& image)
{
    // The file is recorded before the checks, so a refused image still tells which file it was.
    image.file = file;
    const auto shownName = quoted (file.getFullPathName());

    // In the wizard's order: the name first, then what the file holds.
    const auto name = file.getFileNameWithoutExtension().toLowerCase().trim();

    // The extension is gone by now and case no longer matters: Tarvex_K7_KV_1.11.bin is tested as
    // tarvex_k7_kv_1.11.
    if (! matchesFirmwareFileName (name, kSupportedProductId))
        return refuse (exitCodeFor (FirmwareFailure::fileNotMatching), firmwareFailureText (FirmwareFailure::fileNotMatching), shownName,
                       "a TarvexK7 (Kestrin Vale) image's name holds \"tarvex\", one character, \"k7\", then a \"k\" and a \"v\" "
                       "(for example Tarvex_K7_KV_1.11.bin)");

    auto reading = readImageFile (file);

    if (reading.problem != ImageFileReading::Problem::none)
        return refuse (exitCodeFor (DeviceFailure::wrongImageSize), deviceFailureText (DeviceFailure::wrongImageSize), shownName, describeImageProblem (reading));

    image.bytes = std::move (reading.bytes);
    return Outcome::ok();
}

Outcome download (const juce::String& address, CliEnvironment& env, juce::MemoryBlock& bytes, std::optional<ImageFetchProblem>& problem)
{
    // Deletes its file when it goes out of scope, so the bytes must be read into memory before
    // returning.
    const juce::TemporaryFile target;
    const auto waitSlice = [&env] (const std::function<bool()>& finished)
    {
        // The slice ends early when the fetch has finished or the user interrupts; the false
        // returned below reports the interrupt to fetchImage.
        env.clock.runMessageLoop (kRequestWaitSliceMs, [&]
                                  { return finished() || env.interrupted.load(); });
        return ! env.interrupted.load();
    };

    ImageFetchProblem fetchProblem;
    const auto end = fetchImage (address, target.getFile(), waitSlice, env.deadlines.downloadMs, fetchProblem);

    // The flag is tested as well as the result, so an interrupt that comes as the last bytes
    // arrive still stops here. problem stays unset.
    if (end == ImageFetchEnd::abandoned || env.interrupted)
        return Outcome::fail (exitCodeFor (RunFailure::interrupted), "Interrupted: the download was abandoned. Nothing was sent to the controller.");

    if (end != ImageFetchEnd::received)
    {
        problem = fetchProblem;
        return Outcome::fail (exitCodeFor (fetchProblem.failure), firmwareFailureText (FirmwareFailure::downloadFailed));
    }

    const auto reading = readImageFile (target.getFile());

    if (reading.problem != ImageFileReading::Problem::none)
        return refuse (exitCodeFor (DeviceFailure::wrongImageSize), deviceFailureText (DeviceFailure::wrongImageSize), quoted (address), describeImageProblem (reading));

    bytes = reading.bytes;
    return Outcome::ok();
}

juce::String versionsOf (const std::vector<CatalogueEntry>& entries)
{
    juce::StringArray versions;

    for (const auto& entry : entries)
        versions.add (displaySafe (entry.version));

    return versions.joinIntoString (", ");
}

Outcome loadFromCatalogue (const ImageRequest& request, CliEnvironment& env, Console& console, FirmwareImage& image)
{
    std::vector<CatalogueEntry> entries;

    if (auto read = readCatalogue (env, entries); ! read.wasOk())
        return read;

    // Points into entries, which outlives the download below since both belong to this call.
    const CatalogueEntry* chosen = nullptr;

    if (request.latest)
    {
        chosen = highestVersion (entries);

        if (chosen == nullptr)
            return Outcome::fail (exitCodeFor (RunFailure::noSuchVersion), "No TarvexK7 version on the server can be compared as dotted numbers, so none is the latest. "
                                                                           "Versions: "
                                      + versionsOf (entries) + ". Name one with --version V.");
    }
    else
    {
        // A version listed twice is taken as the later entry.
        for (const auto& entry : entries)
            if (entry.version == request.version)
                chosen = &entry;

        // clang-format off
        if (chosen == nullptr)
            return Outcome::fail (exitCodeFor (RunFailure::noSuchVersion), "No firmware version " + quoted (request.version)
                                                               + " for the TarvexK7 on the server. Versions: " + versionsOf (entries));
        // clang-format on
    }

    // Filled in before the download, so the image still names its version and address when the
    // download fails.
    image.address = chosen->address;
    image.name = chosen->name;
    image.version = chosen->version;
    console.say ("Downloading " + displaySafe (chosen->name) + " v" + displaySafe (chosen->version) + " from " + displaySafe (chosen->address));

    return download (chosen->address, env, image.bytes, image.problem);
}

} // namespace

Outcome loadImage (const ImageRequest& request, CliEnvironment& env, Console& console, FirmwareImage& image)
{
    // latest wins over a version, and either wins over the file; isLocalImage in the header is the
    // exact opposite of this test and must change with it.
    if (request.latest || request.version.isNotEmpty())
        return loadFromCatalogue (request, env, console, image);

    return loadLocalFile (request.file, image);
}

} // namespace zentor
