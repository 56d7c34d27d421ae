/*
 * Checks the wizard's two text lookups, captions and instructions, against tables that cover steps
 * 0 to 4 and values outside them, each with the online flag on or off. The flag matters at step 3,
 * where choosing a version online becomes loading a file offline. Out of range, a caption reads
 * "Invalid Step" while an instruction is empty.
 */
#include "BuildSettings.h"
#include "wizard/StepTexts.h"

#include <gtest/gtest.h>

using namespace zentor;

TEST (StepTexts, CaptionsForEveryStep)
{
    // The lowest int is spelled -2147483647 - 1 because 2147483648 does not fit an int before the
    // minus sign applies. It catches a lookup that would index with a negative step.
    const struct
    {
        int step;
        const char* online;
        const char* offline;
    } cases[] {
        { 0, "Connect", "Connect" },
        { 1, "Erase", "Erase" },
        { 2, "Activate", "Activate" },
        { 3, "Select Version", "Load File" },
        { 4, "Upgrade", "Upgrade" },
        { 5, "Invalid Step", "Invalid Step" },
        { -1, "Invalid Step", "Invalid Step" },
        { -2147483647 - 1, "Invalid Step", "Invalid Step" },
        { 1000, "Invalid Step", "Invalid Step" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (stepButtonText (c.step, true), c.online) << c.step;
        EXPECT_EQ (stepButtonText (c.step, false), c.offline) << c.step;
    }
}

TEST (StepTexts, InstructionsForEveryStep)
{
    const juce::String website (kMakerWebsite);
    // The expected offline text is built from the same constant as the real one, so an empty
    // website would still match; this line rules that out.
    ASSERT_TRUE (website.isNotEmpty());

    const struct
    {
        int step;
        bool online;
        // A juce::String, as one row is joined at run time; {} means empty.
        juce::String expected;
    } cases[] {
        { 0, true, "Please connect your Zentor device and click \"Connect\" button to create the connection." },
        { 0, false, "Please connect your Zentor device and click \"Connect\" button to create the connection." },
        { 1, true, "Click \"Erase\" button to enter into \"Firmware upgrade mode\"." },
        { 1, false, "Click \"Erase\" button to enter into \"Firmware upgrade mode\"." },
        { 2, true, "Click \"Activate\" button to activate the \"Firmware upgrade mode\"." },
        { 2, false, "Click \"Activate\" button to activate the \"Firmware upgrade mode\"." },
        { 3, true, "Click \"Select Version\", the process will automatically search for the most up to date firmware for your device at our website." },
        { 3, false, "Download the latest firmware on \"" + website + "\", then click the \"Load File\" button to browse the firmware file." },
        { 4, true, "Click \"Upgrade\" to start the file upload process." },
        { 4, false, "Click \"Upgrade\" to start the file upload process." },
        { 5, true, {} },
        { -1, false, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (stepInstructionText (c.step, c.online), c.expected) << c.step << " online " << c.online;
}
