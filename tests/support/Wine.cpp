/*
 * Passes on the application's Wine check on Windows; elsewhere answers false.
 */
#include "Wine.h"

#include "app/WineRepaint.h"

namespace zentor::testing
{

bool isRunningUnderWine()
{
#if JUCE_WINDOWS
    return WineRepaint::isRunningUnderWine();
#else
    return false;
#endif
}

} // namespace zentor::testing
