// Inputs the fuzz targets in fuzz/ found to break a parser, kept as regular tests.

#include "firmware/FirmwareCatalogue.h"
#include "firmware/XmlNestingScan.h"

#include <gtest/gtest.h>

using namespace zentor;

TEST (FuzzFindings, TextAfterAProcessingInstructionInsideAnElementIsRefused)
{
    // The framework's parser, asked for the text after a processing instruction, rolls back to the
    // instruction, skips it again and loops for ever: the catalogue read would never return.
    for (const auto* text : { "<firmwares><?pi?>x</firmwares>",
                              "<firmwares>\n  <firmware pid=\"187\"/>\n  <?pi?>\n  text\n</firmwares>",
                              "<firmwares><?a?><!-- between --><?b?> &amp;</firmwares>",
                              "<firmwares>x<?pi?>y</firmwares>" })
    {
        EXPECT_FALSE (isNestingWithinLimit (text, kMaxCatalogueDepth)) << text;
    }
}

TEST (FuzzFindings, InstructionsFollowedByMarkupOrWhiteSpaceStayAccepted)
{
    for (const auto* text : { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<firmwares/>",
                              "<firmwares><?pi?><firmware pid=\"187\"/></firmwares>",
                              "<firmwares><?pi?> \n <!-- c --></firmwares>",
                              "<firmwares><?pi?><![CDATA[text]]></firmwares>",
                              "<firmwares>text<?pi?></firmwares>" })
    {
        EXPECT_TRUE (isNestingWithinLimit (text, kMaxCatalogueDepth)) << text;
        EXPECT_NE (juce::XmlDocument (text).getDocumentElement(), nullptr) << text;
    }
}
