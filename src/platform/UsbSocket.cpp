#include "UsbSocket.h"

#include <filesystem>

namespace zentor
{
namespace
{

bool isNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

/** "1-1.3:1.0" → its device, "1-1.3"; empty when it is not an interface's name. */
juce::String deviceOfInterfaceName (const juce::String& name)
{
    const auto colon = name.indexOfChar (':');

    if (colon <= 0)
        return {};

    const auto configurationAndInterface = juce::StringArray::fromTokens (name.substring (colon + 1), ".", {});

    if (configurationAndInterface.size() != 2 || ! isNumber (configurationAndInterface[0]) || ! isNumber (configurationAndInterface[1]))
        return {};

    const auto device = name.substring (0, colon);
    return isUsbDeviceName (device) ? device : juce::String();
}

} // namespace

int alsaClientOfIdentifier (const juce::String& identifier)
{
    const auto parts = juce::StringArray::fromTokens (identifier, "-", {});

    if (parts.size() != 2 || ! isNumber (parts[0]) || ! isNumber (parts[1]) || parts[0].length() > 6)
        return -1;

    return parts[0].getIntValue();
}

bool isUsbDeviceName (const juce::String& name)
{
    // bus "-" port, then "." and a hub's port for each hub on the way.
    const auto dash = name.indexOfChar ('-');

    if (dash <= 0 || ! isNumber (name.substring (0, dash)))
        return false;

    const auto ports = juce::StringArray::fromTokens (name.substring (dash + 1), ".", {});

    if (ports.isEmpty())
        return false;

    for (const auto& port : ports)
        if (! isNumber (port))
            return false;

    return true;
}

juce::String usbSocketOfCard (const juce::File& sysRoot, int card)
{
    if (card < 0)
        return {};

    const auto link = sysRoot.getChildFile ("class/sound/card" + juce::String (card) + "/device");

    // sysfs is links within links, relative ones: the path is resolved by the system, never by
    // taking ".." off the path's text.
    std::error_code error;
    const auto resolved = std::filesystem::canonical (std::filesystem::path (link.getFullPathName().toStdString()), error);

    if (error)
        return {};

    // The link leads to the interface; its folder's parent is the device in the socket. Both names
    // are checked, so that a card on another bus (PCI, a platform device) has no socket.
    const juce::File interfaceFolder (juce::String (resolved.string()));
    const auto device = deviceOfInterfaceName (interfaceFolder.getFileName());

    if (device.isEmpty() || interfaceFolder.getParentDirectory().getFileName() != device)
        return {};

    return device;
}

juce::String windowsInterfacePath (const juce::String& identifier)
{
    if (! identifier.startsWith ("\\\\?\\") || ! identifier.contains ("#{"))
        return {};

    // The ending JUCE adds to a second port of one path: a dash and a number, after the path's own
    // end (the reference string after the class's "}", or the "}" itself).
    const auto dash = identifier.lastIndexOfChar ('-');

    if (dash > identifier.lastIndexOfChar ('}') && isNumber (identifier.substring (dash + 1)))
        return identifier.substring (0, dash);

    return identifier;
}

juce::String usbSocketOfLocationPaths (const juce::StringArray& paths)
{
    for (auto path : paths)
    {
        auto elements = juce::StringArray::fromTokens (path, "#", {});

        if (! elements[0].startsWith ("PCIROOT(") && ! elements[0].startsWith ("USBROOT("))
            continue;

        while (elements.size() > 0 && elements[elements.size() - 1].startsWith ("USBMI("))
            elements.remove (elements.size() - 1);

        const auto last = elements[elements.size() - 1];

        if (elements.size() < 2 || ! last.startsWith ("USB(") || ! last.endsWithChar (')') || ! isNumber (last.substring (4, last.length() - 1)))
            continue;

        bool throughUsbRoot = false;

        for (const auto& element : elements)
            throughUsbRoot = throughUsbRoot || element.startsWith ("USBROOT(");

        if (throughUsbRoot)
            return elements.joinIntoString ("#");
    }

    return {};
}

juce::StringArray splitStringList (const wchar_t* text, size_t characters)
{
    juce::StringArray strings;
    size_t start = 0;

    for (size_t i = 0; i < characters; ++i)
    {
        if (text[i] != 0)
            continue;

        if (i == start)
            break; // the empty string that ends the list

        strings.add (juce::String (text + start, i - start));
        start = i + 1;
    }

    return strings;
}

} // namespace zentor
