/*
 * Exercises the virtual MIDI ports from both ends: what the lists show, which identifiers open,
 * how messages travel, and what stopping, unplugging or destroying does. A message from the app
 * reaches a RecordingDevice on the sender's own thread, so those tests can check it at once. A
 * message to the app arrives on another thread, so those tests wait on a condition, or on a marker
 * input whose messages show that the input under test has had its turn. GateCallback lets a test
 * hold a callback open or have it stop its own input.
 */
#include "AppSide.h"

#include <gtest/gtest.h>

#include <atomic>

namespace zentor::sim::test
{
namespace
{

/** A device that records what the app sends it and on which thread. */
class RecordingDevice final : public VirtualDevice
{
public:
    void handleMessageFromApp (EndpointId, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Both lists grow under the same lock, so entry i of each belongs to the same message.
        messages.push_back (message);
        threads.push_back (std::this_thread::get_id());
    }

    // Gives the status byte of each message in order of arrival: a note-on for channel 1 yields
    // 0x90, a controller change 0xb0. The result is a copy made under the lock, so the caller can
    // compare it without holding anything.
    std::vector<int> firstBytes() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::vector<int> result;

        for (const auto& m : messages)
            result.push_back (m.getRawData()[0]);

        return result;
    }

    std::vector<std::thread::id> getThreads() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return threads;
    }

private:
    mutable std::mutex lock;
    std::vector<juce::MidiMessage> messages;
    std::vector<std::thread::id> threads;
};

/** Counts incoming messages; may block in its callback, or stop its own input from there. */
class GateCallback final : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
    {
        ++count;

        // The count has gone up by now, so the message that triggers the stop is itself counted.
        if (portToStopFromInside != nullptr)
            portToStopFromInside->stop();

        if (blockInside)
        {
            // A test waits for this flag before it calls stop(), so that the callback is known to
            // be running. The last flag is set only after the wait, as proof that the callback was
            // not cut short.
            entered = true;
            waitUntil ([this]
                       { return released.load(); });
            finished = true;
        }
    }

    // Atomic because the delivering thread writes them while the test's thread reads them. The
    // plain members below are set before the input starts and then left alone.
    std::atomic<int> count { 0 };
    std::atomic<bool> entered { false }, released { false }, finished { false };
    bool blockInside = false;
    // Not owned; the test keeps the port alive while messages arrive.
    MidiInputPort* portToStopFromInside = nullptr;
};

/** The identifier of the first input of this name, as listed now. */
juce::String inputIdentifierOf (MidiPorts& ports, const juce::String& name)
{
    // Names may repeat, so the first match wins. Without a match the result is an empty string,
    // which opens no port.
    for (const auto& port : ports.getInputs())
        if (port.name == name)
            return port.identifier;

    return {};
}

// A raw note-on for channel 1 with velocity 0x40. The number serves as a tag by which the tests
// tell messages apart.
juce::MidiMessage note (int number)
{
    return juce::MidiMessage (0x90, number, 0x40);
}

} // namespace

TEST (VirtualMidiPorts, ListsKeepPlugOrderDuplicatesAndBlanks)
{
    VirtualMidiPorts ports;
    ports.addPort ("USB Audio Device");
    ports.addPort ("   ");
    ports.addPort ("USB Audio Device");

    // A one-way endpoint shows up in one list only, so the two lists below differ in their fourth
    // entry: "Keys" among the inputs, "Synth" among the outputs.
    EndpointLayout inputOnly;
    inputOnly.inputName = "Keys";
    inputOnly.hasOutput = false;
    ports.plugIn (inputOnly);

    EndpointLayout outputOnly;
    outputOnly.outputName = "Synth";
    outputOnly.hasInput = false;
    ports.plugIn (outputOnly);

    ports.addPort ("Zentor firmware upgrade2");

    EXPECT_EQ (toStd (ports.getInputNames()),
               (std::vector<std::string> { "USB Audio Device", "   ", "USB Audio Device", "Keys", "Zentor firmware upgrade2" }));
    EXPECT_EQ (toStd (ports.getOutputNames()),
               (std::vector<std::string> { "USB Audio Device", "   ", "USB Audio Device", "Synth", "Zentor firmware upgrade2" }));
}

TEST (VirtualMidiPorts, UnplugRemovesOnlyThatEndpoint)
{
    VirtualMidiPorts ports;
    const auto first = ports.addPort ("A");
    const auto second = ports.addPort ("B");
    const auto third = ports.addPort ("A");

    EXPECT_TRUE (ports.unplug (first));
    // The first call used up the id, so a second unplug has nothing to remove and says so.
    EXPECT_FALSE (ports.unplug (first));
    EXPECT_FALSE (ports.isPluggedIn (first));
    EXPECT_TRUE (ports.isPluggedIn (second));
    // The "A" that is left is the third port, behind "B": removal goes by id, not by name.
    EXPECT_EQ (toStd (ports.getInputNames()), (std::vector<std::string> { "B", "A" }));

    // A port of a known name joins at the end of the list under a new id, and does not take over
    // the id that was freed.
    const auto again = ports.addPort ("A");
    EXPECT_NE (again, first);
    EXPECT_NE (again, third);
    EXPECT_EQ (toStd (ports.getOutputNames()), (std::vector<std::string> { "B", "A", "A" }));
}

TEST (VirtualMidiPorts, OpensByPositionInItsOwnList)
{
    VirtualMidiPorts ports;
    auto first = std::make_shared<RecordingDevice>();
    auto second = std::make_shared<RecordingDevice>();

    // The input-only port shifts the positions: the second "Twin" is at index 2 among the inputs
    // but at index 1 among the outputs. Looking up an output in the input list would therefore
    // reach the wrong device.
    EndpointLayout inputOnly;
    inputOnly.inputName = "Keys";
    inputOnly.hasOutput = false;
    ports.plugIn (inputOnly);
    ports.plugIn (EndpointLayout::named ("Twin"), first);
    ports.plugIn (EndpointLayout::named ("Twin"), second);

    // Outputs: [Twin, Twin]; the second one's identifier leads to the second device alone.
    ASSERT_EQ (ports.getOutputs().size(), 2u);
    auto output = ports.openOutput (ports.getOutputs()[1].identifier);
    ASSERT_NE (output, nullptr);
    output->sendMessageNow (note (1));

    EXPECT_TRUE (first->firstBytes().empty());
    EXPECT_EQ (second->firstBytes(), std::vector<int> { 0x90 });
}

TEST (VirtualMidiPorts, RefusingGoneAndOutOfRangePortsDoNotOpen)
{
    VirtualMidiPorts ports;
    GateCallback callback;
    ports.addRefusingPort ("Busy");
    const auto gone = ports.addPort ("Gone");
    ports.unplug (gone);

    // A refusing port is still listed, as a port held by another program would be; only opening it
    // fails, with a null pointer.
    EXPECT_EQ (toStd (ports.getInputNames()), std::vector<std::string> { "Busy" });
    const auto busy = ports.getInputs().front().identifier;
    EXPECT_EQ (ports.openInput (busy, callback), nullptr);
    EXPECT_EQ (ports.openOutput (busy), nullptr);

    // The identifier of a port that went opens nothing, nor does one no port ever had: never
    // another port in its place.
    for (const auto& identifier : { juce::String (gone), juce::String(), juce::String ("7") })
    {
        EXPECT_EQ (ports.openInput (identifier, callback), nullptr) << identifier;
        EXPECT_EQ (ports.openOutput (identifier), nullptr) << identifier;
    }
}

TEST (VirtualMidiPorts, OutputReachesTheDeviceAtOnceOnTheSendersThreadAndIsRecorded)
{
    VirtualMidiPorts ports;
    auto device = std::make_shared<RecordingDevice>();
    ports.plugIn (EndpointLayout::named ("Unit"), device);
    ports.addPort ("Plain");

    auto toUnit = openOutputNamed (ports, "Unit");
    auto toPlain = openOutputNamed (ports, "Plain");
    ASSERT_NE (toUnit, nullptr);
    ASSERT_NE (toPlain, nullptr);

    toUnit->sendMessageNow (note (1));
    toUnit->sendMessageNow (juce::MidiMessage (0xb0, 7, 100));
    toPlain->sendMessageNow (note (2));

    // Handed over synchronously: no waiting needed.
    EXPECT_EQ (device->firstBytes(), (std::vector<int> { 0x90, 0xb0 }));

    for (auto thread : device->getThreads())
        EXPECT_EQ (thread, std::this_thread::get_id());

    // Sent messages are recorded by port name, whether or not a device sits behind the port:
    // "Plain" has none and still counts one. An unknown name counts zero.
    const auto sent = ports.getSentMessages ("Unit");
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[1].getControllerNumber(), 7);
    EXPECT_EQ (ports.countSentMessages ("Plain"), 1);
    EXPECT_EQ (ports.countSentMessages ("Nobody"), 0);

    ports.clearSentMessages();
    EXPECT_EQ (ports.countSentMessages ("Unit"), 0);
}

TEST (VirtualMidiPorts, DeviceMessagesReachEveryStartedInputOnTheSimulatorsThread)
{
    VirtualMidiPorts ports;
    const auto unit = ports.addPort ("Unit");
    ports.addPort ("Other");

    AppSide first (ports, "Unit");
    AppSide second (ports, "Unit");
    AppSide elsewhere (ports, "Other");
    // Opened but not started, so it must stay at zero while the two started inputs on the same
    // port get all three messages.
    GateCallback neverStarted;
    auto idle = ports.openInput (inputIdentifierOf (ports, "Unit"), neverStarted);
    ASSERT_NE (idle, nullptr);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (ports.sendToApp (unit, note (60 + i)));

    ASSERT_TRUE (first.waitForMessages (3));
    ASSERT_TRUE (second.waitForMessages (3));

    // Each message goes to all listeners in one go, so the others have had theirs by now too.
    EXPECT_EQ (first.getCodes(), (std::vector<int> { 60, 61, 62 }));
    EXPECT_EQ (second.getCodes(), (std::vector<int> { 60, 61, 62 }));
    EXPECT_EQ (neverStarted.count, 0);
    EXPECT_TRUE (elsewhere.getReceived().empty());
    EXPECT_FALSE (first.sawNonNullSource());

    for (auto thread : first.getCallbackThreads())
        EXPECT_NE (thread, std::this_thread::get_id());
}

TEST (VirtualMidiPorts, DelayedMessagesArriveInDueOrderAndSimultaneousOnesInSendingOrder)
{
    VirtualMidiPorts ports;
    const auto unit = ports.addPort ("Unit");
    AppSide app (ports, "Unit");

    // Sent first but due last. The delay has to outlast the loop below, whose hundred messages are
    // due at once; they then fill positions 0 to 99 and this one comes at position 100.
    ports.sendToApp (unit, note (1), 300);

    for (int i = 0; i < 100; ++i)
        ports.sendToApp (unit, note (10 + i));

    ASSERT_TRUE (app.waitForMessages (101));
    const auto codes = app.getCodes();

    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (codes[static_cast<size_t> (i)], 10 + i);

    EXPECT_EQ (codes.back(), 1);
}

// The parameter picks how the input ends: false calls stop(), true destroys it. Both ways must
// keep the same promises.
class StopGuarantee : public ::testing::TestWithParam<bool>
{};

TEST_P (StopGuarantee, WaitsForARunningCallback)
{
    const auto destroyInsteadOfStop = GetParam();
    VirtualMidiPorts ports;
    const auto unit = ports.addPort ("Unit");
    // Declared before the input, so it is destroyed after it: the input refers to the callback for
    // as long as it lives.
    GateCallback callback;
    callback.blockInside = true;

    auto input = ports.openInput (ports.getInputs().front().identifier, callback);
    ASSERT_NE (input, nullptr);
    input->start();
    ports.sendToApp (unit, note (1));
    ASSERT_TRUE (waitUntil ([&]
                            { return callback.entered.load(); }));

    std::atomic<bool> stopping { false }, stopReturned { false }, finishedWhenStopReturned { false };

    // Runs on its own thread because stop() is expected to block until the callback is released,
    // and the test's thread has to do the releasing. The finished flag is sampled as soon as the
    // call returns, so an early return would record false.
    const auto stopInput = [&]
    {
        stopping = true;

        if (destroyInsteadOfStop)
            input.reset();
        else
            input->stop();

        finishedWhenStopReturned = callback.finished.load();
        stopReturned = true;
    };

    std::thread stopper (stopInput);

    ASSERT_TRUE (waitUntil ([&]
                            { return stopping.load(); }));

    // Not a timing check: it only gives a faulty stop() the chance to return too early.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (stopReturned);

    // Must come before the join: the stopper waits for the callback, and the callback waits for
    // this flag.
    callback.released = true;
    stopper.join();
    EXPECT_TRUE (finishedWhenStopReturned);
}

TEST_P (StopGuarantee, NoCallbackAfterwards)
{
    const auto destroyInsteadOfStop = GetParam();
    VirtualMidiPorts ports;
    const auto unit = ports.addPort ("Unit");
    GateCallback callback;
    auto input = ports.openInput (ports.getInputs().front().identifier, callback);

    // Opened second, so served after `input` with each message: once the marker has a message,
    // `input` has had it or has been passed over.
    AppSide marker (ports, "Unit");
    input->start();
    ports.sendToApp (unit, note (1));
    ASSERT_TRUE (marker.waitForMessages (1));
    ASSERT_EQ (callback.count, 1);

    if (destroyInsteadOfStop)
        input.reset();
    else
        input->stop();

    for (int i = 0; i < 5; ++i)
        ports.sendToApp (unit, note (2 + i));

    // Delivered in order to all inputs: once the marker has all six, the other had its chance.
    ASSERT_TRUE (marker.waitForMessages (6));
    EXPECT_EQ (callback.count, 1);

    // Only a stopped input can be started again; a destroyed one is gone. The count goes from 1 to
    // 2, not to 7, so the five messages sent in between are dropped rather than kept for the
    // restart.
    if (! destroyInsteadOfStop)
    {
        input->start();
        ports.sendToApp (unit, note (9));
        ASSERT_TRUE (marker.waitForMessages (7));
        EXPECT_EQ (callback.count, 2);
    }
}

INSTANTIATE_TEST_SUITE_P (StopOrDestroy, StopGuarantee, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& param)
                          { return param.param ? std::string ("Destroy") : std::string ("Stop"); });

// Here stop() is called on the very thread that runs the callback, so waiting for that callback to
// end would never finish. Of the three messages only the first is counted, and the marker's third
// shows that delivery to others went on.
TEST (VirtualMidiPorts, ACallbackMayStopItsOwnInput)
{
    VirtualMidiPorts ports;
    const auto unit = ports.addPort ("Unit");
    GateCallback callback;
    auto input = ports.openInput (ports.getInputs().front().identifier, callback);
    AppSide marker (ports, "Unit");
    callback.portToStopFromInside = input.get();
    input->start();

    for (int i = 0; i < 3; ++i)
        ports.sendToApp (unit, note (i));

    ASSERT_TRUE (marker.waitForMessages (3));
    EXPECT_EQ (callback.count, 1);
}

TEST (VirtualMidiPorts, AnUnpluggedEndpointGoesDeadAndAReplugIsANewOne)
{
    VirtualMidiPorts ports;
    auto device = std::make_shared<RecordingDevice>();
    const auto unit = ports.plugIn (EndpointLayout::named ("Unit"), device);
    const auto witness = ports.addPort ("Witness");

    AppSide app (ports, "Unit");
    AppSide witnessApp (ports, "Witness");
    ASSERT_TRUE (app.isOpen());

    // Still waiting in the queue when the unit is unplugged, so it must be dropped rather than
    // delivered 100 ms later.
    ports.sendToApp (unit, note (1), 100);
    ports.unplug (unit);

    EXPECT_EQ (toStd (ports.getInputNames()), std::vector<std::string> { "Witness" });
    EXPECT_EQ (toStd (ports.getOutputNames()), std::vector<std::string> { "Witness" });
    EXPECT_FALSE (ports.sendToApp (unit, note (2)));

    // The app's port object is still there, but what it sends reaches no device and is not
    // recorded either.
    app.send (note (3));
    EXPECT_TRUE (device->firstBytes().empty());
    EXPECT_EQ (ports.countSentMessages ("Unit"), 0);

    // Queued later than the lost message, so it shows that one will never come.
    ports.sendToApp (witness, note (4), 200);
    ASSERT_TRUE (witnessApp.waitForMessages (1));
    EXPECT_TRUE (app.getReceived().empty());

    auto replugged = std::make_shared<RecordingDevice>();
    const auto again = ports.plugIn (EndpointLayout::named ("Unit"), replugged);
    EXPECT_NE (again, unit);

    // The old port stays bound to the endpoint that went, even though a new one now bears its
    // name. Only a port opened after the replug reaches the new device.
    app.send (note (5));
    EXPECT_TRUE (replugged->firstBytes().empty());

    AppSide fresh (ports, "Unit");
    fresh.send (note (6));
    EXPECT_EQ (replugged->firstBytes(), std::vector<int> { 0x90 });
}

// Each AppSide holds one input and one output, and the same port may be opened twice. Leaving the
// inner scope closes them, which brings both counts back to zero.
TEST (VirtualMidiPorts, CountsThePortsTheAppHoldsOpen)
{
    VirtualMidiPorts ports;
    ports.addPort ("Unit");

    {
        AppSide first (ports, "Unit");
        AppSide second (ports, "Unit");
        EXPECT_EQ (ports.countOpenInputs ("Unit"), 2);
        EXPECT_EQ (ports.countOpenOutputs ("Unit"), 2);
    }

    EXPECT_EQ (ports.countOpenInputs ("Unit"), 0);
    EXPECT_EQ (ports.countOpenOutputs ("Unit"), 0);
}

TEST (VirtualMidiPorts, PortsOutlivingThePortsObjectAreHarmless)
{
    // Held by pointer so that it can be destroyed in the middle of the test, while an input and an
    // output opened from it are still in use.
    auto ports = std::make_unique<VirtualMidiPorts>();
    ports->addPort ("Unit");
    GateCallback callback;
    auto input = ports->openInput (ports->getInputs().front().identifier, callback);
    auto output = ports->openOutput (ports->getOutputs().front().identifier);
    input->start();

    ports.reset();

    // Sending, stopping and destroying must each cope with the missing ports object, and none of
    // them may lead to a callback.
    output->sendMessageNow (note (1));
    input->stop();
    input.reset();
    output.reset();
    EXPECT_EQ (callback.count, 0);
}

} // namespace zentor::sim::test
