#include "Commands.h"

#include "../device/PortNames.h"
#include "../device/ShutdownReset.h"

namespace zentor
{

ExitCode resetBootloaders (CliEnvironment& env, Console& console)
{
    // The outputs as the reset picks them; it reads the list once more itself.
    juce::StringArray waiting;

    for (const auto& name : env.midi.getOutputNames())
        if (name.trim().isNotEmpty() && containsUpgradePortName (name))
            waiting.add (name);

    resetBootloaderPorts (env.midi, env.clock);

    if (waiting.isEmpty())
        console.say ("No controller is waiting in its boot-loader.");

    for (const auto& name : waiting)
        console.say ("Restarted the controller on \"" + name + "\".");

    auto document = makeObject();
    document.getDynamicObject()->setProperty ("command", "reset");
    document.getDynamicObject()->setProperty ("ok", true);
    document.getDynamicObject()->setProperty ("exitCode", 0);
    document.getDynamicObject()->setProperty ("ports", waiting);
    console.printJson (document);
    return ExitCode::success;
}

} // namespace zentor
