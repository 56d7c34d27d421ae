#pragma once

#include "CliEnvironment.h"
#include "ExitCodes.h"

#include "../firmware/CatalogueEntries.h"

#include <vector>

namespace zentor
{

/** The server's TarvexK7 entries in the server's order, read as the wizard reads them: the same
    HTTPS rules and limits. A failure carries the catalogue's own text; a stop ends the wait at once. */
Outcome readCatalogue (CliEnvironment& env, std::vector<CatalogueEntry>& entries);
} // namespace zentor
