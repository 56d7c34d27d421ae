#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zentor
{

/** Hands the signals with which a person or the system asks a program to stop (Ctrl+C, SIGTERM,
    the SIGHUP of a closed terminal, SIGQUIT) to the application's quit request on the message
    thread, where a quit during a flash is held like Escape and the close box. Left alone, SIGTERM,
    SIGHUP and SIGQUIT would end the program mid-flash, and JUCE's own Ctrl+C handling quits at
    once, past the held quit. From construction on, for the rest of the process's life. */
class StopSignalRelay final : private juce::Timer
{
public:
    explicit StopSignalRelay (std::function<void()> requestQuit);
    ~StopSignalRelay() override;

private:
    void timerCallback() override;

    std::function<void()> requestQuit;

    JUCE_DECLARE_NON_COPYABLE (StopSignalRelay)
};

} // namespace zentor
