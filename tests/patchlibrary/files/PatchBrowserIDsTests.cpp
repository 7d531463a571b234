// The patch library's keys are a stored format (patches, the library file, per-user
// settings): every text is checked here, and the keys it shares with the state tables.
#include "parameters/StateNodes.h"
#include "patchlibrary/PatchBrowserIDs.h"

#include <gtest/gtest.h>

#include <utility>

TEST (StateNodes, EqualTextsNameTheSameKeyAcrossTables)
{
    EXPECT_EQ (Constants::StateNodes::ParameterStateNode, paramDataID);
    EXPECT_EQ (Constants::StateNodes::ParameterID, juce::Identifier ("id"));
    EXPECT_EQ (Constants::StateNodes::MidiLearn, juce::Identifier ("learn"));
    EXPECT_EQ (macroDataID, juce::Identifier ("macro_data"));

    // Exact and case-sensitive: a differently cased key is another key.
    EXPECT_NE (Constants::StateNodes::UPBFontSize, juce::Identifier ("UPBFontSize"));
}

TEST (PatchBrowserIDs, KeysKeepTheirStoredSpelling)
{
    const std::pair<juce::Identifier, const char*> keys[] = {
        { noFilterID, "ALL" },
        { favID, "favourite" },
        { metaDataID, "metadata" },
        { assignedPatchID, "assigned_patch" },
        { UPBPropsID, "UPB_Props" },
        { programChangeID, "ProgChangeSlots" },
        { andOrStateID, "AndOrStates" },
        { qsConfirmationStateID, "QsConfimationState" },
        { GlobalDirectoryListStateID, "GlobalDirectoryList" },
        { MetadataLibraryID, "MD_LIB" },
        { MdlChildID, "Patch" },
    };

    for (const auto& [key, text] : keys)
        EXPECT_EQ (key.toString(), juce::String (text));

    EXPECT_NE (qsConfirmationStateID, juce::Identifier ("QsConfirmationState"));
}

TEST (PatchBrowserIDs, MacroLabelsInOrder)
{
    ASSERT_EQ (macroLabelID.size(), 4u);

    for (size_t i = 0; i < macroLabelID.size(); ++i)
        EXPECT_EQ (macroLabelID[i].toString(), "macro_label" + juce::String ((int) i + 1));

    EXPECT_EQ (macroLabelID[2], macroLabel3ID);
}
