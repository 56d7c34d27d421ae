#include "Catalogue.h"
#include "Commands.h"

namespace zentor
{

ExitCode listVersions (CliEnvironment& env, Console& console)
{
    std::vector<CatalogueEntry> entries;
    const auto read = readCatalogue (env.serverBaseUrl, entries);

    auto document = makeObject();
    auto* object = document.getDynamicObject();
    object->setProperty ("command", "versions");
    object->setProperty ("ok", read.wasOk());
    object->setProperty ("exitCode", toInt (read.code));

    if (! read.wasOk())
    {
        object->setProperty ("message", read.message);
        console.fail (read.message);
        console.printJson (document);
        return read.code;
    }

    juce::Array<juce::var> list;

    for (const auto& entry : entries)
    {
        console.say (entry.name + "  v" + entry.version + "  " + entry.address);

        auto item = makeObject();
        item.getDynamicObject()->setProperty ("name", entry.name);
        item.getDynamicObject()->setProperty ("version", entry.version);
        item.getDynamicObject()->setProperty ("address", entry.address);
        list.add (item);
    }

    object->setProperty ("entries", list);
    console.printJson (document);
    return ExitCode::success;
}

} // namespace zentor
