#include "MidiPorts.h"
#include "UsbSocket.h"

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

#if JUCE_LINUX
/** The sound card behind each sequencer client, asked of a sequencer handle of this program's own
    (JUCE keeps its own to itself); -1 when the client has no card or cannot be asked. */
class AlsaCards
{
public:
    AlsaCards()
    {
        // It only asks: it has no ports, and says whose it is to anyone who lists the clients.
        if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
            sequencer = nullptr;
        else
            snd_seq_set_client_name (sequencer, "TarvexK7 Upgrader (sockets)");
    }

    ~AlsaCards()
    {
        if (sequencer != nullptr)
            snd_seq_close (sequencer);
    }

    int cardOf (int client) const
    {
        if (sequencer == nullptr || client < 0)
            return -1;

        // The lists are read from the message thread and from a station's units alike.
        const std::lock_guard<std::mutex> guard (lock);
        snd_seq_client_info_t* info = nullptr;

        if (snd_seq_client_info_malloc (&info) < 0)
            return -1;

        const auto card = snd_seq_get_any_client_info (sequencer, client, info) >= 0 ? snd_seq_client_info_get_card (info) : -1;
        snd_seq_client_info_free (info);
        return card;
    }

private:
    snd_seq_t* sequencer = nullptr;
    mutable std::mutex lock;

    JUCE_DECLARE_NON_COPYABLE (AlsaCards)
};
#endif

juce::String socketOf (const juce::String& identifier)
{
#if JUCE_LINUX
    static const AlsaCards cards;
    return usbSocketOfCard (juce::File ("/sys"), cards.cardOf (alsaClientOfIdentifier (identifier)));
#elif JUCE_WINDOWS
    // An identifier without an interface path (the port's name) has no socket.
    const auto path = windowsInterfacePath (identifier);
    return path.isNotEmpty() ? usbSocketOfInterface (path) : juce::String();
#else
    juce::ignoreUnused (identifier);
    return {};
#endif
}

MidiPortList listOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    MidiPortList list;

    for (const auto& device : devices)
        list.push_back ({ device.name, device.identifier, socketOf (device.identifier) });

    return list;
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

    // A parallel station lists and opens ports from each unit's thread: the system's MIDI calls
    // are made one at a time.
    MidiPortList getInputs() override
    {
        const std::lock_guard<std::mutex> guard (systemCalls);
        return listOf (juce::MidiInput::getAvailableDevices());
    }

    MidiPortList getOutputs() override
    {
        const std::lock_guard<std::mutex> guard (systemCalls);
        return listOf (juce::MidiOutput::getAvailableDevices());
    }

    // JUCE opens by identifier alone: one that no port has any more opens nothing.
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        if (identifier.isEmpty())
            return nullptr;

        const std::lock_guard<std::mutex> guard (systemCalls);

        if (auto input = juce::MidiInput::openDevice (identifier, &callback))
            return std::make_unique<JuceMidiInputPort> (std::move (input));

        return nullptr;
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (identifier.isEmpty())
            return nullptr;

        const std::lock_guard<std::mutex> guard (systemCalls);

        if (auto output = juce::MidiOutput::openDevice (identifier))
            return std::make_unique<JuceMidiOutputPort> (std::move (output));

        return nullptr;
    }

private:
    std::mutex systemCalls;
};

} // namespace

MidiPorts& systemMidiPorts()
{
    static JuceMidiPorts ports;
    return ports;
}

} // namespace zentor
