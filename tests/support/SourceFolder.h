#pragma once

#include <juce_core/juce_core.h>

namespace zentor::testing
{

/** A file of the project's sources (README.md, demo/...): below UPGRADER_SOURCE_DIR, which CTest
    sets, or else below the first folder up from the test program that holds a README.md and src/. */
inline juce::File sourceFile (const juce::String& relative)
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("UPGRADER_SOURCE_DIR", {});

    if (configured.isNotEmpty())
        return juce::File (configured).getChildFile (relative);

    for (auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
         folder.getParentDirectory() != folder; folder = folder.getParentDirectory())
        if (folder.getChildFile ("README.md").existsAsFile() && folder.getChildFile ("src").isDirectory())
            return folder.getChildFile (relative);

    return {};
}

/** A program this build made, for the GUI suites to run: the path in the environment variable
    (CTest sets it), or else the one in the build folder the test program stands in. */
inline juce::String builtProgram (const char* environmentName, const juce::String& targetName, const juce::String& fileName)
{
    const auto configured = juce::SystemStats::getEnvironmentVariable (environmentName, {});

    if (configured.isNotEmpty())
        return configured;

    const auto artefacts = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (targetName + "_artefacts");

    for (const auto& found : artefacts.findChildFiles (juce::File::findFiles, true, fileName))
        return found.getFullPathName();

    return {};
}

/** The upgrader, and its demo on a simulated controller. */
inline juce::String upgraderProgram()
{
    return builtProgram ("UPGRADER_APP_PATH", "TarvexK7Upgrader", "tarvexk7-upgrader");
}
inline juce::String upgraderDemoProgram()
{
    return builtProgram ("UPGRADER_DEMO_PATH", "TarvexK7UpgraderDemo", "tarvexk7-upgrader-demo");
}

} // namespace zentor::testing
