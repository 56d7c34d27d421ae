/*
 * Shows the catalogue as lines of a list and turns the selected line back into a download address.
 * Lines are added in the order of the tree's children, so a line's index is also its entry's
 * index.
 */
#include "FirmwareSelectComponent.h"

#include "ModalDialog.h"

#include "../../firmware/CatalogueEntries.h"

namespace zentor
{

FirmwareSelectComponent::FirmwareSelectComponent (juce::ValueTree& listToShow, const juce::String& serverBaseUrl)
    : ListDialogContent ({}, "Load"),
      firmwareList (listToShow),
      baseUrl (serverBaseUrl)
{
    // Item ids must not be 0: the id is the entry's index plus one.
    for (int i = 0; i < firmwareList.getNumChildren(); ++i)
    {
        const auto entry = firmwareList.getChild (i);
        list.addItem (entry["name"].toString() + " v" + entry["version"].toString(), i + 1);
    }

    list.setSelectedItemIndex (0, juce::sendNotificationAsync);
}

juce::URL FirmwareSelectComponent::selectedFirmwareUrl() const
{
    // This is -1 when nothing is selected. The upper bound is checked too, because a ValueTree
    // copy shares its data with the caller's tree, which may have lost entries since the list was
    // filled.
    const auto index = list.getSelectedItemIndex();

    if (index >= 0 && index < firmwareList.getNumChildren())
        return juce::URL::createWithoutParsing (catalogueEntryAddress (baseUrl, firmwareList.getChild (index)));

    return {};
}

int runFirmwareSelectDialog (FirmwareSelectComponent& content, juce::Component& centreAround)
{
    return runModalDialog ("Firmware Version", content, centreAround);
}

} // namespace zentor
