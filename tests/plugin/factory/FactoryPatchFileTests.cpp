/*
 * Checks the committed factory patch folder against its text sources, the library scanner, the
 * host parameter layout and the patch generator. Folder-wide tests compare the patch and source
 * file sets, scan the folder into a temporary library index, and check that ranks are unique. The
 * Init test holds listed settings to value windows and every other parameter to its default. The
 * parameterised suite runs once per patch file, checking metadata order and values, parameter
 * order, range and load round trip, and byte equality with freshly generated output.
 */
#include "parameters/ParameterIDs.h"
#include "patchlibrary/VOReze_UPB_MDL_Manager.h"
#include "plugin/VellixAudioProcessor.h"
#include "parameters/VellixParameterLayout.h"
#include "plugin/factory/FactoryPatchTestSupport.h"
#include "support/LayoutHost.h"
#include "tools/patchgen/FactoryPatchBuilder.h"
#include "tools/patchgen/PatchSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using namespace vellix::test::factory;

// The collection every patch but Init must carry; Init names its collection after itself instead.
const juce::String factoryCollection { "Factory" };

// The browser's category column lists every category once; a variant spelling would split it.
const juce::StringArray factoryCategories { "Basses", "Leads", "Pads", "Keys", "Plucks", "Sequences", "Effects" };

// Collects base names (no extension) of the folder's direct children matching the pattern. Sorting
// makes two folders compare element by element regardless of the order the file search returns.
juce::StringArray baseNames (const juce::File& folder, const juce::String& pattern)
{
    juce::StringArray names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, pattern))
        names.add (file.getFileNameWithoutExtension());

    names.sort (false);
    return names;
}

/** The items of a `types` or `timbres` attribute, checking the file form on the way: every
    item followed by a comma, none blank. */
juce::StringArray listItems (const juce::String& text)
{
    // Items come back in file order with their text unchanged. Form failures are non-fatal
    // expectations, so one bad list reports every fault and the caller still gets its items.
    juce::StringArray items;

    // Empty text yields no items and skips the trailing-comma check; non-Init patches are caught
    // later by the isEmpty checks on types and timbres.
    if (text.isEmpty())
        return items;

    // Example: "Warm,Bright," drops its last comma to "Warm,Bright" and splits into Warm and
    // Bright. "Warm, Bright," fails the trim check on " Bright", and a blank item fails the
    // emptiness check.
    EXPECT_TRUE (text.endsWithChar (',')) << text;

    for (const auto& item : juce::StringArray::fromTokens (text.dropLastCharacters (1), ",", ""))
    {
        EXPECT_EQ (item, item.trim()) << text;
        EXPECT_TRUE (item.isNotEmpty()) << text;
        items.add (item);
    }

    return items;
}

//==============================================================================
TEST (FactoryPatchFolder, HoldsInitTheStartUpPatchAndExactlyOneFilePerSource)
{
    // Both lists are sorted the same way, so equality means exactly one patch per source, with no
    // extra file on either side.
    const auto patches = baseNames (patchFolder(), "*" + PatchFile::fileExtension);
    const auto sources = baseNames (sourceFolder(), "*.txt");

    EXPECT_TRUE (patches.contains (initPatchName));
    EXPECT_TRUE (patches.contains (VellixAudioProcessor::startUpPatchName));
    EXPECT_EQ (patches, sources);
}

TEST (FactoryPatchFolder, AScanIndexesEveryPatchWithNothingInvalidOrDuplicated)
{
    // A fresh temporary path keeps the library index this scan writes out of the user's folders.
    // It is removed at the end of the test.
    const auto libraryFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getNonexistentChildFile ("factory-library", ".xml", false);
    juce::UndoManager undoManager;
    VOReze_UPB_MDL_Manager library (&undoManager, libraryFile.getFullPathName());
    juce::Array<juce::File> directories { patchFolder() };
    juce::Array<juce::File> scanned;
    std::function<bool (juce::File)> noLegacyTest;
    // The manager gets the factory folder and the patch extension before the rescan.
    library.wildcard = "*" + PatchFile::fileExtension;
    library.directories = &directories;

    library.rescanFromPatchFiles (nullptr, directories, scanned, noLegacyTest);

    // One library entry per patch file means the scan skipped nothing.
    EXPECT_EQ (library.libraryTree.getNumChildren(), patchFiles().size());
    EXPECT_TRUE (library.invalidFiles.empty());
    EXPECT_TRUE (library.duplicateFiles.empty());

    // The start-up selection and the browser's Init action find their patches by name.
    for (const auto& name : { initPatchName, VellixAudioProcessor::startUpPatchName })
        EXPECT_TRUE (library.libraryTree.getChildWithProperty (nameID, name).isValid()) << name;

    libraryFile.deleteFile();
}

TEST (FactoryPatchFolder, RanksAreDistinct)
{
    // A repeated rank makes insert return false, so each clash fails once with the file that
    // repeated it. Patches without a rank property are not checked.
    std::set<int> ranks;

    for (const auto& file : patchFiles())
    {
        const auto metadata = PatchFile::readFile (file).getChildWithName (metaDataID);

        if (metadata.hasProperty (alphaID))
        {
            EXPECT_TRUE (ranks.insert ((int) metadata[alphaID]).second) << file.getFileName();
        }
    }
}

// Init is where a new sound starts: one saw at a sensible level through the open filter, an
// amplifier that holds while a key is down, the effects off, and nothing else changed.
TEST (InitPatchFile, IsOneSawThroughTheOpenFilterWithTheEffectsOff)
{
    vellix::test::LayoutHost layout;
    const auto data = PatchFile::readFile (patchFolder().getChildFile (initPatchName + PatchFile::fileExtension))
                          .getChildWithName (paramDataID);
    // Init must list every parameter, so the default check below covers the whole layout.
    ASSERT_EQ (data.getNumChildren(), VellixParameterLayout::numParameters);

    // Reads the stored value through double and narrows it to float. A missing id would give an
    // empty value, which is why each setting's presence is asserted first.
    const auto valueOf = [&data] (const juce::String& id)
    { return (float) (double) data.getChildWithProperty (PatchFile::idID, id)[PatchFile::valueID]; };

    // The top of the parameter's plain range, so VCFFreq's window pins it exactly to its maximum,
    // the fully open filter.
    const auto rangeEnd = [&layout] (const juce::String& id)
    { return layout.state().getParameter (id)->getNormalisableRange().end; };

    struct Setting
    {
        const char* id;
        float lowest, highest; // plain values
    };

    namespace ids = ParameterIDs;

    // Inclusive windows in plain units; equal bounds pin an exact value. For example, SawAmp may
    // be anywhere from 0.5 to 0.9, while NoiseAmp must be 0.
    const Setting settings[] = {
        { "SawAmp", 0.5f, 0.9f },
        { "NoiseAmp", 0.0f, 0.0f },
        { "PulseAmp", 0.0f, 0.0f },
        { "SubOscAmp", 0.0f, 0.0f },
        { "VCFFreq", rangeEnd (ids::VCFFreq), rangeEnd (ids::VCFFreq) },
        { "VCFResonance", 0.0f, 0.0f },
        { "VCFEnvModDepth", 0.0f, 0.0f },
        { "ADSRAttack", 0.0f, 0.01f },
        { "ADSRSustain", 1.0f, 1.0f },
        { "ADSRRelease", 0.05f, 0.5f },
        { "VCAModAmount", 1.0f, 1.0f }, // the envelope drives the amplifier fully
        { "VCAGain", 0.0f, 0.0f }, // and nothing sounds without it
        { "DistState", 0.0f, 0.0f },
        { "DelayState", 0.0f, 0.0f },
        { "ReverbState", 0.0f, 0.0f },
    };

    juce::StringArray checked;

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.id);
        ASSERT_TRUE (data.getChildWithProperty (PatchFile::idID, setting.id).isValid());
        EXPECT_GE (valueOf (setting.id), setting.lowest);
        EXPECT_LE (valueOf (setting.id), setting.highest);
        checked.add (setting.id);
    }

    // Every parameter not in the table must equal its default. The normalised default is converted
    // to plain units so it compares with the file's plain value.
    for (const auto& child : data)
    {
        const auto id = child[PatchFile::idID].toString();

        if (checked.contains (id))
            continue;

        auto* parameter = layout.state().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        EXPECT_FLOAT_EQ ((float) (double) child[PatchFile::valueID], defaultValue) << id;
    }
}

//==============================================================================
class FactoryPatchFile : public ::testing::TestWithParam<std::string>
{
protected:
    // The test parameter is a file name with its extension, resolved inside the factory folder.
    juce::File file() const { return patchFolder().getChildFile (GetParam()); }
};

TEST_P (FactoryPatchFile, CarriesCompleteMetadataUnderItsOwnName)
{
    auto patch = PatchFile::readFile (file());
    ASSERT_TRUE (patch.hasType (PatchFile::patchID));
    // Metadata must come first and parameter data second, because the checks below read child 0 as
    // the metadata.
    ASSERT_EQ (patch.getNumChildren(), 2);
    ASSERT_TRUE (patch.getChild (0).hasType (metaDataID));
    EXPECT_TRUE (patch.getChild (1).hasType (paramDataID));
    EXPECT_FALSE (VOReze_UPB_MDL_Manager::testForInvalidPatch (patch, file()));

    const auto metadata = patch.getChild (0);
    // The first nine properties must appear in exactly this order. After them, only macro labels
    // and the rank may follow, in any order.
    const std::vector<juce::Identifier> templateOrder { nameID, authorID, collectionID, notesID, categoryID,
                                                        typesID, timbresID, favID, instrumentID };
    const juce::Array<juce::Identifier> optional { macroLabelID[0], macroLabelID[1], macroLabelID[2], macroLabelID[3], alphaID };

    ASSERT_GE (metadata.getNumProperties(), (int) templateOrder.size());

    for (int i = 0; i < metadata.getNumProperties(); ++i)
    {
        if (i < (int) templateOrder.size())
            EXPECT_EQ (metadata.getPropertyName (i), templateOrder[(size_t) i]);
        else
            EXPECT_TRUE (optional.contains (metadata.getPropertyName (i))) << metadata.getPropertyName (i).toString();
    }

    const auto name = metadata[nameID].toString();
    EXPECT_EQ (file().getFileName(), name + PatchFile::fileExtension);
    // The name must pass through legalFileName unchanged, so the patch name and its file name stay
    // identical.
    EXPECT_EQ (PatchFile::legalFileName (name), name);
    EXPECT_EQ (metadata[authorID].toString(), "Zandrel");
    EXPECT_EQ (metadata[instrumentID].toString(), PatchFile::instrumentName);
    EXPECT_EQ (metadata[favID].toString(), "0"); // favourites are the user's marks

    if (metadata.hasProperty (alphaID))
    {
        // Only digits are accepted, so a rank with a sign, a space or a decimal point fails.
        EXPECT_TRUE (metadata[alphaID].toString().containsOnly ("0123456789"));
    }

    const auto types = listItems (metadata[typesID].toString());
    const auto timbres = listItems (metadata[timbresID].toString());

    for (const auto* list : { &types, &timbres })
    {
        // Each tag list holds at most PatchSource::maxTags items with no repeats. removeDuplicates
        // (false) compares case-sensitively, so "Warm" and "warm" both survive.
        EXPECT_LE (list->size(), PatchSource::maxTags);
        auto unique = *list;
        unique.removeDuplicates (false);
        EXPECT_EQ (unique.size(), list->size());
    }

    // Init is exempt from the category, tag and notes checks, but its collection must be its own
    // name.
    if (name == initPatchName)
    {
        EXPECT_EQ (metadata[collectionID].toString(), initPatchName);
    }
    else
    {
        EXPECT_EQ (metadata[collectionID].toString(), factoryCollection);
        EXPECT_TRUE (factoryCategories.contains (metadata[categoryID].toString())) << metadata[categoryID].toString();
        EXPECT_FALSE (types.isEmpty());
        EXPECT_FALSE (timbres.isEmpty());
        EXPECT_TRUE (metadata[notesID].toString().isNotEmpty());
    }
}

TEST_P (FactoryPatchFile, HoldsEveryHostParameterInTheTreeOrderWithAValueItKeepsOnLoading)
{
    vellix::test::LayoutHost layout;
    // Built from the live layout, this gives the order a fresh save would write, compared index by
    // index below.
    const auto expected = PatchFile::createParameterData (layout.state());
    const auto data = PatchFile::readFile (file()).getChildWithName (paramDataID);
    ASSERT_EQ (data.getNumChildren(), VellixParameterLayout::numParameters);
    ASSERT_EQ (data.getNumChildren(), expected.getNumChildren());

    for (int i = 0; i < data.getNumChildren(); ++i)
    {
        const auto child = data.getChild (i);
        const auto id = child[PatchFile::idID].toString();
        ASSERT_TRUE (child.hasType (PatchFile::parameterID));
        ASSERT_EQ (id, expected.getChild (i)[PatchFile::idID].toString()) << "PARAM " << i;

        // Loading reads the text as a number narrowed to a float, so the checks do the same.
        const auto text = child[PatchFile::valueID].toString();
        // A character screen before parsing: "0.5" and "-1e-3" pass, while "0,5" or "inf" fail
        // here.
        ASSERT_TRUE (text.trim().containsOnly ("-0123456789.eE+")) << id << " = " << text;
        const auto read = PatchFile::readParameterValue (child[PatchFile::valueID]);
        ASSERT_TRUE (read.has_value()) << id << " = " << text;
        const auto value = *read;

        auto* parameter = layout.state().getParameter (id);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_GE (value, range.start) << id;
        EXPECT_LE (value, range.end) << id;

        if (parameter->isDiscrete())
        {
            // Discrete parameters need whole numbers: 2.0 passes, 2.5 fails.
            EXPECT_EQ (value, std::floor (value)) << id;
        }

        // What the parameter shows after a load is what the file says.
        const auto loaded = parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
        // The tolerance is relative with a floor of 1: a value of 2000 may move by 0.2, a value of
        // 0.5 by 0.0001.
        EXPECT_NEAR (loaded, value, 1.0e-4f * std::max (1.0f, std::abs (value))) << id;
    }
}

TEST_P (FactoryPatchFile, IsExactlyWhatTheGeneratorMakesFromItsSource)
{
    // The source shares the patch's base name, with the .txt extension.
    const auto source = sourceFolder().getChildFile (file().getFileNameWithoutExtension() + ".txt");
    PatchSource parsed;
    juce::StringArray errors;
    ASSERT_TRUE (PatchSource::parseFile (source, parsed, errors)) << errors.joinIntoString ("\n");

    FactoryPatchBuilder builder;
    const auto patch = builder.build (parsed, errors);
    ASSERT_TRUE (patch.isValid()) << errors.joinIntoString ("\n");

    // Byte for byte: the committed file is the generator's output, line ends included.
    juce::MemoryBlock committed;
    ASSERT_TRUE (file().loadFileAsData (committed));
    const auto text = PatchFile::toText (patch);
    // The expected bytes are the UTF-8 of the generated text, with no terminator. The next check
    // also requires CRLF line ends in that text.
    const juce::MemoryBlock expected (text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_TRUE (committed == expected) << "regenerate with vellixpatchgen";
    EXPECT_TRUE (text.contains ("\r\n"));
}

INSTANTIATE_TEST_SUITE_P (FactoryPatches, FactoryPatchFile, ::testing::ValuesIn (patchFileNames()),
                          [] (const auto& info)
                          { return testNameFor (info.param); });
} // namespace
