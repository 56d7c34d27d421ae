#include "MidiPorts.h"

#if JUCE_LINUX
#include <alsa/asoundlib.h>

#include <cstdarg>
#include <mutex>
#endif

namespace zentor
{
namespace
{

#if JUCE_LINUX
/** ALSA's own error lines ("ALSA lib seq_hw.c:466:(snd_seq_hw_open) open /dev/snd/seq failed..."),
    kept for a person who asks for details instead of being printed on the error stream. */
class AlsaMessages
{
public:
    static AlsaMessages& instance()
    {
        static AlsaMessages messages;
        return messages;
    }

    void install() { snd_lib_error_set_handler (&AlsaMessages::onError); }

    juce::StringArray take()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (lines, {});
    }

private:
    static void onError (const char* file, int line, const char* function, int error, const char* format, ...)
    {
        char text[512] = {};
        va_list arguments;
        va_start (arguments, format);
        std::vsnprintf (text, sizeof (text), format, arguments);
        va_end (arguments);

        auto message = "ALSA lib " + juce::String (file) + ":" + juce::String (line) + ":(" + juce::String (function) + ") " + juce::String (text);

        if (error != 0)
            message << ": " << snd_strerror (error);

        auto& self = instance();
        const std::lock_guard<std::mutex> guard (self.lock);
        self.lines.add (message);
    }

    std::mutex lock;
    juce::StringArray lines;
};
#endif

juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;

    for (const auto& device : devices)
        names.add (device.name);

    return names;
}

class JuceMidiInputPort final : public MidiInputPort
{
public:
    explicit JuceMidiInputPort (std::unique_ptr<juce::MidiInput> in)
        : input (std::move (in))
    {}

    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceMidiInputPort)
};

class JuceMidiOutputPort final : public MidiOutputPort
{
public:
    explicit JuceMidiOutputPort (std::unique_ptr<juce::MidiOutput> out)
        : output (std::move (out))
    {}

    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceMidiOutputPort)
};

class JuceMidiPorts final : public MidiPorts
{
public:
#if JUCE_LINUX
    JuceMidiPorts()
    {
        AlsaMessages::instance().install();
    }

    juce::Result checkMidiSystem() override
    {
        // JUCE lists no ports alike when the sequencer cannot be opened and when nothing is
        // plugged in: the sequencer is opened here to tell the two apart.
        snd_seq_t* sequencer = nullptr;
        const auto opened = snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);

        if (opened >= 0)
        {
            snd_seq_close (sequencer);
            return juce::Result::ok();
        }

        return juce::Result::fail ("No MIDI system: the ALSA sequencer could not be opened (" + juce::String (snd_strerror (opened))
                                   + "). Check that /dev/snd/seq exists (the snd-seq kernel module is loaded), that this user may use it "
                                     "(on some systems: the \"audio\" group), and that this is not a remote session without access "
                                     "to the computer's devices.");
    }

    juce::StringArray takeSystemMessages() override
    {
        return AlsaMessages::instance().take();
    }
#endif

    juce::StringArray getInputNames() override
    {
        return namesOf (juce::MidiInput::getAvailableDevices());
    }
    juce::StringArray getOutputNames() override
    {
        return namesOf (juce::MidiOutput::getAvailableDevices());
    }

    std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback& callback) override
    {
        const auto devices = juce::MidiInput::getAvailableDevices();

        if (! juce::isPositiveAndBelow (index, devices.size()))
            return nullptr;

        if (auto input = juce::MidiInput::openDevice (devices.getReference (index).identifier, &callback))
            return std::make_unique<JuceMidiInputPort> (std::move (input));

        return nullptr;
    }

    std::unique_ptr<MidiOutputPort> openOutput (int index) override
    {
        const auto devices = juce::MidiOutput::getAvailableDevices();

        if (! juce::isPositiveAndBelow (index, devices.size()))
            return nullptr;

        if (auto output = juce::MidiOutput::openDevice (devices.getReference (index).identifier))
            return std::make_unique<JuceMidiOutputPort> (std::move (output));

        return nullptr;
    }
};

} // namespace

MidiPorts& systemMidiPorts()
{
    static JuceMidiPorts ports;
    return ports;
}

} // namespace zentor
