#pragma once

#include <juce_core/juce_core.h>

namespace zentor
{

/** Where a MIDI port's device is plugged in: the USB socket, as the system names the device that
    sits in it ("1-1.3": bus 1, root port 1, hub port 3). The socket stays the same when the unit
    behind it restarts as another device (its boot-loader), which is how a unit is followed through
    its restart. Empty: the port has no socket that can be told (a virtual port, Bluetooth, no
    permission), and the rules fall back to counting ports. */

/** JUCE's identifier of an ALSA sequencer port is "client-port": the client's number, or -1 when
    the identifier is not of that form. */
int alsaClientOfIdentifier (const juce::String& identifier);

/** The socket of sound card `card`, read from a sysfs tree at `sysRoot` (/sys on a running system):
    the USB audio driver hangs the card on the USB *interface* (…/1-1.3/1-1.3:1.0), whose parent
    device is the socket. Empty for no card (-1), a card that is not on USB, or a tree that cannot
    be read. */
juce::String usbSocketOfCard (const juce::File& sysRoot, int card);

/** Whether `name` is a USB device's name in sysfs ("1-1", "1-1.3", "2-4.1.2"), not a root hub
    ("usb1") or an interface ("1-1.3:1.0"). */
bool isUsbDeviceName (const juce::String& name);

/** JUCE's identifier of a Windows MIDI port is its device interface path
    ("\\?\usb#vid_…&mi_00#…#{…}\global"), with "-2", "-3" added to the second and third port that
    share one path, or the port's name when the driver gives no path. The path without such an
    ending; empty when the identifier is no interface path. */
juce::String windowsInterfacePath (const juce::String& identifier);

/** The socket of a USB device from Windows' location paths of it or of one of its functions
    (DEVPKEY_Device_LocationPaths: "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(3)", beside an ACPI
    form): the first path through a USB root that ends at a USB port, without the function of a
    composite device ("#USBMI(0)"). Empty when no path leads to a USB port. */
juce::String usbSocketOfLocationPaths (const juce::StringArray& paths);

/** The strings of a Windows string list (each ended by a zero, the list by another), of at most
    `characters` characters. */
juce::StringArray splitStringList (const wchar_t* text, size_t characters);

#if JUCE_WINDOWS
/** The socket of the USB device behind a device interface path: the interface's device and those
    above it in the device tree (SetupDiOpenDeviceInterfaceW, CM_Get_Parent), until one whose
    location paths lead to a USB port. Empty when none does or the system cannot tell. */
juce::String usbSocketOfInterface (const juce::String& interfacePath);
#endif

} // namespace zentor
