#include "Wine.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace zentor::testing
{

bool isRunningUnderWine()
{
#if JUCE_WINDOWS
    auto* ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace zentor::testing
