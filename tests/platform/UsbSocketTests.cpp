#include "platform/UsbSocket.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <unistd.h>
#endif

using namespace zentor;

// The socket of a sound card is read from sysfs. These trees are written by hand after the layout
// of a Linux system's /sys (the USB audio driver hangs each card on the USB interface); what only a
// machine with real units can show is that a kernel lays them out so.

namespace
{

class FakeSysfs
{
public:
    FakeSysfs()
    {
        root.createDirectory();
        root.getChildFile ("class/sound").createDirectory();
    }

    ~FakeSysfs() { root.deleteRecursively(); }

    /** A card whose device folder is `devicePath` (below /sys/devices), as sysfs shows it: the
        card's folder under the device, class/sound/cardN linked to it, and the card's "device"
        link leading back up to the device. */
    void addCard (int card, const juce::String& devicePath)
    {
        const auto device = root.getChildFile ("devices/" + devicePath);
        const auto cardFolder = device.getChildFile ("sound/card" + juce::String (card));
        ASSERT_TRUE (cardFolder.createDirectory());
        link (cardFolder.getChildFile ("device"), "../../../" + device.getFileName());
        link (root.getChildFile ("class/sound/card" + juce::String (card)), "../../devices/" + devicePath + "/sound/card" + juce::String (card));
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("fake-sysfs", {});

private:
    static void link (const juce::File& at, const juce::String& target)
    {
#if ! JUCE_WINDOWS
        ASSERT_EQ (::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
#else
        juce::ignoreUnused (at, target);
#endif
    }
};

} // namespace

TEST (UsbSocket, EachCardIsTracedToTheDeviceInItsSocket)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "sysfs is Linux's";
#endif
    FakeSysfs sys;
    const juce::String hostController = "pci0000:00/0000:00:14.0/usb1";

    // clang-format off
    const struct
    {
        const char* kind;
        int card;
        juce::String devicePath; // empty: no such card
        const char* socket;
    } cases[] {
        { "a unit in a root port",                     1, hostController + "/1-2/1-2:1.0",                       "1-2" },
        { "a unit in a hub's port",                    2, hostController + "/1-1/1-1.3/1-1.3:1.0",               "1-1.3" },
        { "a unit behind two hubs",                    3, hostController + "/1-1/1-1.4/1-1.4.2/1-1.4.2:1.1",     "1-1.4.2" },
        { "an interface number other than 0",          4, hostController + "/1-1/1-1.5/1-1.5:1.2",               "1-1.5" },
        { "a card that is not on USB (on PCI)",        5, "pci0000:00/0000:00:1f.3",                             "" },
        { "a card on the root hub itself",             6, "pci0000:00/0000:00:14.0/usb1/1-0:1.0",                "" },
        { "no card",                                  -1, {},                                                    "" },
        { "a card that is not there",                  9, {},                                                    "" },
    };
    // clang-format on

    for (const auto& c : cases)
        if (c.devicePath.isNotEmpty())
            sys.addCard (c.card, c.devicePath);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        EXPECT_EQ (usbSocketOfCard (sys.root, c.card), juce::String (c.socket));
    }
}

TEST (UsbSocket, NamesAndIdentifiersAreReadStrictly)
{
    const std::pair<const char*, int> identifiers[] {
        { "24-0", 24 },
        { "128-1", 128 },
        { "24", -1 },
        { "-1", -1 },
        { "a-0", -1 },
        { "24-0-1", -1 },
        { "", -1 },
        { "\\\\?\\usb#vid_1234&pid_5678#6&1&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global", -1 },
    };

    for (const auto& [identifier, client] : identifiers)
        EXPECT_EQ (alsaClientOfIdentifier (identifier), client) << identifier;

    const std::pair<const char*, bool> names[] {
        { "1-1", true },
        { "1-1.3", true },
        { "2-4.1.2", true },
        { "usb1", false },
        { "1-1.3:1.0", false },
        { "1-", false },
        { "-1", false },
        { "1-1.", false },
        { "1-1..3", false },
        { "0000:00:14.0", false },
    };

    for (const auto& [name, isDevice] : names)
        EXPECT_EQ (isUsbDeviceName (name), isDevice) << name;
}
