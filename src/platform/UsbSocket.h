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

} // namespace zentor
