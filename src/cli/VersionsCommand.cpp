/*
 * Prints the firmware catalogue as one console line per entry and gathers the same entries into a
 * JSON document, which is finished with the exit code on failure as well as success.
 */
#include "Catalogue.h"
#include "Commands.h"

#include "../upgrade/SafeText.h"

namespace zentor
{

ExitCode listVersions (CliEnvironment& env, Console& console)
{
    ResultDocument document ("versions");
    std::vector<CatalogueEntry> entries;

    if (const auto read = readCatalogue (env, entries); ! read.wasOk())
    {
        console.fail (read.message);
        console.printJson (document.finish (read.code, read.message));
        return read.code;
    }

    // Entries are matched to this pointer by address, so at most one is marked latest even when
    // two share a version. The loop must go by reference: a copy would never match.
    const auto* latest = highestVersion (entries);
    juce::Array<juce::var> list;

    for (const auto& entry : entries)
    {
        console.result (displaySafe (entry.name) + "  v" + displaySafe (entry.version) + "  " + displaySafe (entry.address)
                        + (&entry == latest ? "  (latest)" : ""));

        auto item = makeObject();
        item.getDynamicObject()->setProperty ("name", entry.name);
        item.getDynamicObject()->setProperty ("version", entry.version);
        item.getDynamicObject()->setProperty ("address", entry.address);
        item.getDynamicObject()->setProperty ("latest", &entry == latest);
        list.add (item);
    }

    document.set ("entries", list);
    console.printJson (document.finish (ExitCode::success));
    return ExitCode::success;
}

} // namespace zentor
