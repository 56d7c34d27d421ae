/*
 * Supplies the wizard's wording: button captions, the instruction beside each step and the
 * question asked before an interrupted upgrade is finished. The instructions for steps 0, 1, 2 and
 * 4 quote their caption from stepButtonText(), so a renamed button is renamed there as well. Step
 * 3 has two captions, chosen by where the firmware comes from, and its instructions spell them
 * out.
 */
#include "StepTexts.h"

#include "../device/DeviceTexts.h"

#include "BuildSettings.h"

namespace zentor
{

juce::String stepButtonText (int step, bool useOnlineFirmware)
{
    // Compared unsigned, so that every negative step falls into the last row.
    // clang-format off
    switch (static_cast<unsigned int> (step))
    {
        case 0:  return "Connect";
        case 1:  return "Erase";
        case 2:  return "Activate";
        case 3:  return useOnlineFirmware ? "Select Version" : "Load File";
        case 4:  return "Upgrade";
        default: return "Invalid Step";
    }
    // clang-format on
}

juce::String stepInstructionText (int step, bool useOnlineFirmware)
{
    // Passing false is enough here: the flag changes the caption of step 3 alone, and that case
    // does not use this variable. Renaming the step 3 button therefore means editing its
    // instructions by hand.
    const auto caption = stepButtonText (step, false);

    // clang-format off
    switch (static_cast<unsigned int> (step))
    {
        case 0:  return "Please connect your Zentor device and click \"" + caption + "\" button to create the connection.";
        case 1:  return "Click \"" + caption + "\" button to enter into \"Firmware upgrade mode\".";
        case 2:  return "Click \"" + caption + "\" button to activate the \"Firmware upgrade mode\".";
        case 3:
            if (useOnlineFirmware)
                return "Click \"Select Version\", the process will automatically search for the most up to date "
                       "firmware for your device at our website.";

            return "Download the latest firmware on \"" + juce::String (kMakerWebsite)
                 + "\", then click the \"Load File\" button to browse the firmware file.";
        case 4:  return "Click \"" + caption + "\" to start the file upload process.";
        default: return {};
    }
    // clang-format on
}

juce::String finishUpgradeQuestion()
{
    // The question names the model because startRecovery() sets kSupportedProductId for whatever
    // unit is in its boot-loader.
    return juce::String (deviceFailureText (DeviceFailure::alreadyInUpgradeMode))
        + "\nIf an upgrade was interrupted, you can finish it now. Only do this for a TarvexK7 (Kestrin Vale): "
          "it will get TarvexK7 firmware.\n"
          "Otherwise turn the device off and on and try again.";
}

} // namespace zentor
