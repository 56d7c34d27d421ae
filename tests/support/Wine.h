#pragma once

namespace zentor::testing
{

/** True when the Windows build runs under Wine (its ntdll exports wine_get_version). A test skips
    under Wine only a case that Wine cannot carry out, and says what Wine does instead. */
bool isRunningUnderWine();

} // namespace zentor::testing
