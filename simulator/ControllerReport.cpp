/*
 * Turns a snapshot of a simulated controller into JSON and saves it. writeTo() calls toVar(),
 * which copies the fields into a dynamic object with the help of listOf() and nameOf(); the frame
 * total is worked out on the spot and not stored.
 */
#include "ControllerReport.h"

namespace zentor::sim
{
namespace
{

template <typename Number>
juce::var listOf (const std::vector<Number>& numbers)
{
    juce::Array<juce::var> list;

    for (auto number : numbers)
        list.add (static_cast<int> (number));

    return list;
}

juce::var listOf (const juce::StringArray& strings)
{
    juce::Array<juce::var> list;

    for (const auto& s : strings)
        list.add (s);

    return list;
}

} // namespace

// These names go into the JSON as the value of "mode", so readers of a report depend on their
// spelling.
const char* nameOf (ControllerMode mode) noexcept
{
    // clang-format off
    switch (mode)
    {
        case ControllerMode::normal:      return "normal";
        case ControllerMode::restarting:  return "restarting";
        case ControllerMode::bootloader:  return "bootloader";
        case ControllerMode::unplugged:   return "unplugged";
    }
    // clang-format on

    return "?";
}

// Blocks are counted from their list, so a block written twice counts twice: one connect, one
// erase, three blocks and one reset make 6.
int ControllerReport::getFramesReceived() const noexcept
{
    return connectFrames + eraseFrames + resetFrames + static_cast<int> (blocksWritten.size());
}

juce::var ControllerReport::toVar() const
{
    auto object = std::make_unique<juce::DynamicObject>();

    object->setProperty ("mode", nameOf (mode));
    object->setProperty ("portName", portName);
    object->setProperty ("enterUpgradeMessages", enterUpgradeMessages);
    object->setProperty ("ignoredMessages", listOf (ignoredMessages));
    object->setProperty ("bytesReceived", bytesReceived);
    object->setProperty ("framesReceived", getFramesReceived());
    object->setProperty ("connectFrames", connectFrames);
    object->setProperty ("eraseFrames", eraseFrames);
    object->setProperty ("resetFrames", resetFrames);
    object->setProperty ("blocksWritten", listOf (blocksWritten));
    object->setProperty ("resetPortNames", listOf (resetPortNames));
    object->setProperty ("repliesSent", listOf (repliesSent));
    object->setProperty ("protocolErrors", listOf (protocolErrors));
    object->setProperty ("bootloaderStarts", bootloaderStarts);
    object->setProperty ("normalStarts", normalStarts);
    object->setProperty ("flashSize", static_cast<int> (flash.size()));
    object->setProperty ("highestWrittenAddress", highestWrittenAddress);
    object->setProperty ("applicationComplete", applicationComplete);
    object->setProperty ("restartPending", restartPending);
    // Group size 0 leaves out the spaces between bytes, so each byte takes exactly two digits: 64
    // KiB become 131072 characters.
    object->setProperty ("flashHex", juce::String::toHexString (flash.data(), static_cast<int> (flash.size()), 0));

    // The var takes over the object by reference counting, so the unique_ptr must let go of it
    // here or it would be deleted twice.
    return juce::var (object.release());
}

juce::Result ControllerReport::writeTo (const juce::File& file) const
{
    // JUCE writes the text to a temporary file first, so a failure while writing leaves an earlier
    // report in place.
    if (! file.replaceWithText (juce::JSON::toString (toVar())))
        return juce::Result::fail ("Could not write the controller report to " + file.getFullPathName());

    return juce::Result::ok();
}

} // namespace zentor::sim
