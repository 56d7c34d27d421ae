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

// Windows: the strings below are hand-written examples laid out as Windows documents and shows
// them (a device interface path of a USB MIDI function, its location paths); they were not read
// from a real Windows machine. The system calls that read them are only run under Wine here, where
// no USB device exists.
TEST (UsbSocket, WindowsInterfacePathsAndLocationPathsAreReadStrictly)
{
    const juce::String path ("\\\\?\\usb#vid_1234&pid_5678&mi_01#7&2a4b6c8d&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global");

    const std::pair<juce::String, juce::String> identifiers[] {
        { path, path },
        { path + "-2", path },  // the second port of one path
        { path + "-12", path }, // the twelfth
        { "\\\\?\\swd#mmdevapi#{0.0.1.00000000}.{5b0a}#{6dc23320-ab33-4ce4-80d4-bbb3ebbf2814}", "\\\\?\\swd#mmdevapi#{0.0.1.00000000}.{5b0a}#{6dc23320-ab33-4ce4-80d4-bbb3ebbf2814}" },
        { "TARVEX K7 Kestrin Vale", "" },   // a driver that gives no path: JUCE uses the name
        { "TARVEX K7 Kestrin Vale-2", "" }, // and numbers a second one
        { "\\\\?\\usb#no-class-guid", "" },
        { "", "" },
    };

    for (const auto& [identifier, expected] : identifiers)
        EXPECT_EQ (windowsInterfacePath (identifier), expected) << identifier;

    const struct
    {
        const char* what;
        juce::StringArray paths;
        juce::String socket;
    } locations[] {
        { "a device on a root port", { "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)", "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)" }, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)" },
        { "on a hub's port", { "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(3)" }, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(3)" },
        { "two hubs deep", { "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)#USB(2)" }, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)#USB(2)" },
        { "a function of a composite device", { "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(3)#USBMI(1)" }, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(3)" },
        { "the ACPI form first", { "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS01)", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)" }, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)" },
        { "the USB root itself", { "PCIROOT(0)#PCI(1400)#USBROOT(0)" }, "" },
        { "a PCI card", { "PCIROOT(0)#PCI(1F03)" }, "" },
        { "no path through a USB root", { "PCIROOT(0)#PCI(1400)#USB(1)" }, "" },
        { "a port number that is none", { "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(x)" }, "" },
        { "none", {}, "" },
    };

    for (const auto& location : locations)
        EXPECT_EQ (usbSocketOfLocationPaths (location.paths), location.socket) << location.what;

    // A string list as Windows hands it over: each string ended by a zero, the list by another.
    const wchar_t list[] = L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)\0ACPI(_SB_)#ACPI(HS01)\0\0";
    EXPECT_EQ (splitStringList (list, std::size (list) - 1), juce::StringArray ({ "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)", "ACPI(_SB_)#ACPI(HS01)" }));
    EXPECT_EQ (splitStringList (list, 10), juce::StringArray()) << "a string cut short is not taken";
    EXPECT_EQ (splitStringList (L"\0", 1), juce::StringArray());

#if JUCE_WINDOWS
    // The system's own calls, on paths no device has: no socket, and nothing else happens.
    EXPECT_EQ (usbSocketOfInterface (path), juce::String());
    EXPECT_EQ (usbSocketOfInterface ({}), juce::String());
#endif
}
