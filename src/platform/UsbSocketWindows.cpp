#include "UsbSocket.h"

#if JUCE_WINDOWS

#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

// The property keys are defined here, in this file alone, rather than taken from a library.
#include <initguid.h>

#include <devpkey.h>

#include <vector>

namespace zentor
{
namespace
{

/** How far up the device tree a port's USB device is looked for: the MIDI port's own device, the
    USB function of a composite device, the USB device. */
constexpr int kMaxLevels = 6;

juce::StringArray locationPathsOf (DEVINST device)
{
    DEVPROPTYPE type = 0;
    ULONG bytes = 0;

    if (CM_Get_DevNode_PropertyW (device, &DEVPKEY_Device_LocationPaths, &type, nullptr, &bytes, 0) != CR_BUFFER_SMALL
        || type != DEVPROP_TYPE_STRING_LIST || bytes < sizeof (wchar_t))
        return {};

    std::vector<wchar_t> text (bytes / sizeof (wchar_t) + 1, 0);

    if (CM_Get_DevNode_PropertyW (device, &DEVPKEY_Device_LocationPaths, &type, reinterpret_cast<PBYTE> (text.data()), &bytes, 0) != CR_SUCCESS)
        return {};

    return splitStringList (text.data(), bytes / sizeof (wchar_t));
}

} // namespace

juce::String usbSocketOfInterface (const juce::String& interfacePath)
{
    if (interfacePath.isEmpty())
        return {};

    const auto devices = SetupDiCreateDeviceInfoList (nullptr, nullptr);

    if (devices == INVALID_HANDLE_VALUE)
        return {};

    juce::String socket;
    SP_DEVICE_INTERFACE_DATA interfaceData {};
    interfaceData.cbSize = sizeof (interfaceData);

    if (SetupDiOpenDeviceInterfaceW (devices, interfacePath.toWideCharPointer(), 0, &interfaceData))
    {
        SP_DEVINFO_DATA deviceData {};
        deviceData.cbSize = sizeof (deviceData);

        if (SetupDiGetDeviceInterfaceDetailW (devices, &interfaceData, nullptr, 0, nullptr, &deviceData) || GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        {
            auto device = deviceData.DevInst;

            for (int level = 0; level < kMaxLevels && socket.isEmpty(); ++level)
            {
                socket = usbSocketOfLocationPaths (locationPathsOf (device));

                DEVINST parent = 0;

                if (CM_Get_Parent (&parent, device, 0) != CR_SUCCESS)
                    break;

                device = parent;
            }
        }
    }

    SetupDiDestroyDeviceInfoList (devices);
    return socket;
}

} // namespace zentor

#endif
