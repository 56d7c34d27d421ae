#include "FirmwareUpgraderApp.h"

START_JUCE_APPLICATION (FirmwareUpgraderApp)
