/*
 * Tests the tools that build factory patches. PatchSource::parse reads key = value text into a
 * PatchSource, or refuses it with line-numbered errors. FactoryPatchBuilder::build turns a parsed
 * source into a patch tree, refusing values the parameters could not hold and writing metadata in
 * a fixed order. The PatchBuilder fixture feeds each setting string through parse and then build
 * on one reused builder. Errors gather in a StringArray, and the tests match them by substring
 * after joining. fileFor's mapping from patch names to file names is checked as well.
 */
#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"
#include "plugin/factory/FactoryPatchTestSupport.h"
#include "tools/patchgen/FactoryPatchBuilder.h"
#include "tools/patchgen/PatchSource.h"

#include <gtest/gtest.h>

namespace
{
const juce::String header { "name = Test\nauthor = Zandrel\ncollection = Factory\n" };

// Joins all the errors into one string, so a single contains call can search every message.
juce::String joined (const juce::StringArray& errors)
{
    return errors.joinIntoString (" | ");
}

/** The shortest decimal text that reads back as this float, as a developer would write it:
    0.2f is "0.2", whose double lies below 0.2f. */
juce::String shortestText (float value)
{
    // Nine significant digits are enough for any float to read back exactly, so the cap of 9 only
    // bounds the loop.
    for (int digits = 1;; ++digits)
    {
        const auto text = juce::String::formatted ("%.*g", digits, (double) value);

        if ((float) text.getDoubleValue() == value || digits >= 9)
            return text;
    }
}

// Returns an invalid tree if the patch has no parameter with that id.
juce::ValueTree paramNamed (const juce::ValueTree& patch, const juce::String& id)
{
    return patch.getChildWithName (paramDataID).getChildWithProperty (PatchFile::idID, id);
}

//==============================================================================
TEST (PatchSource, ReadsMetadataListsAndSettingsInSourceOrder)
{
    const juce::String text { "# comment\n"
                              "  name =  Deep Thing  \n"
                              "author = Zandrel\n"
                              "collection = Factory\n"
                              "category = Basses\n"
                              "types = Mono , Glide\n"
                              "timbres =\n"
                              "notes = Play it low = loud.\n"
                              "alpha = 7\n"
                              "macro_label2 = Cutoff\n"
                              "\n"
                              "VCFFreq = 1.5e3\n"
                              "KeyboardMode = 1\n" };
    PatchSource source;
    juce::StringArray errors;

    ASSERT_TRUE (PatchSource::parse (text, source, errors)) << joined (errors);
    EXPECT_EQ (source.name, "Deep Thing");
    EXPECT_EQ (source.notes, "Play it low = loud.");
    EXPECT_EQ (source.types, juce::StringArray ({ "Mono", "Glide" }));
    EXPECT_TRUE (source.timbres.isEmpty());
    EXPECT_EQ (source.alpha, 7);
    // macro_label2 lands at index 1, so the labels are numbered from 1.
    EXPECT_EQ (source.macroLabels[1], "Cutoff");
    // Metadata keys are not parameters; only the last two settings count.
    ASSERT_EQ (source.parameters.size(), 2u);
    EXPECT_EQ (source.parameters[0].id, "VCFFreq");
    EXPECT_EQ (source.parameters[0].value, 1500.0);
    EXPECT_EQ (source.parameters[0].line, 12);
    EXPECT_EQ (source.parameters[1].id, "KeyboardMode");
}

TEST (PatchSource, RefusesWhatWouldSilentlyBecomeAWrongPatch)
{
    const struct
    {
        juce::String text, expectedError;
    } cases[] = {
        { header + "VCFFreq = 1k", "\"1k\" is not a number" },
        { header + "VCFFreq =", "\"\" is not a number" },
        { header + "VCFFreq = nan", "is not a number" },
        { header + "VCFFreq 100", "line 4: expected \"key = value\"" },
        { header + "VCFFreq = 100\nVCFFreq = 200", "line 5: \"VCFFreq\" set twice" },
        { header + "name = Other", "\"name\" set twice" },
        { header + "types = Mono,,Glide", "empty tag" },
        { header + "types = Mono, Mono", "listed twice" },
        { header + "timbres = a,b,c,d,e,f,g,h,i,j,k", "more than 10 tags" },
        { header + "favourite = yes", "favourite is 0 or 1" },
        { header + "alpha = -1", "alpha is a rank" },
        { header + "macro_label5 = Drive", "unknown macro label" },
        { "author = Zandrel\ncollection = Factory", "no name" },
        { "name = Test\nauthor = Zandrel", "no collection" },
    };

    for (const auto& c : cases)
    {
        PatchSource source;
        juce::StringArray errors;
        // Every case must fail to parse and also give the expected reason.
        EXPECT_FALSE (PatchSource::parse (c.text, source, errors)) << c.text;
        EXPECT_TRUE (joined (errors).contains (c.expectedError)) << c.text << " -> " << joined (errors);
    }
}

//==============================================================================
class PatchBuilder : public ::testing::Test
{
protected:
    // The same builder serves every build within a test, which the defaults test relies on.
    juce::ValueTree build (const juce::String& settings, juce::StringArray& errors)
    {
        PatchSource source;
        EXPECT_TRUE (PatchSource::parse (header + settings, source, errors)) << joined (errors);
        return builder.build (source, errors);
    }

    FactoryPatchBuilder builder;
};

// The VCFFreq error shows that range checks report the parameter's bounds, 16 to 16000.
TEST_F (PatchBuilder, RefusesValuesAPatchCouldNotHoldAsWritten)
{
    const struct
    {
        juce::String settings, expectedError;
    } cases[] = {
        { "VCFCutoff = 100", "VCFCutoff: no such parameter" },
        { "VCFFreq = 20000", "20000 is outside 16 .. 16000" },
        { "DelayTimeL = 0", "is outside" },
        { "KeyboardMode = 1.5", "takes whole numbers only" },
        { "Unison = 0.5", "takes whole numbers only" },
        { "Record = 1", "not restored by patches" },
        // The glide range has a step of a millisecond: this would be stored as 0.
        { "Portamento = 0.0004", "is stored as 0" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray errors;
        EXPECT_FALSE (build (c.settings, errors).isValid()) << c.settings;
        EXPECT_TRUE (joined (errors).contains (c.expectedError)) << c.settings << " -> " << joined (errors);
    }
}

// Every restorable parameter is set to its range start in the first pass and to its range end in
// the second. Each value is written as short decimal text, whose double can lie just outside the
// float range end, and the builder must still accept it.
TEST_F (PatchBuilder, AcceptsBothEndsOfEveryRangeAsWrittenInASource)
{
    for (const auto atEnd : { false, true })
    {
        juce::String settings;

        for (auto* parameter : builder.getParameterTree().processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto* flags = zandrel::ProcessorParameterBase::from (parameter);

            // Non-restorable parameters such as Record, which the builder refuses, are left out;
            // parameters without ProcessorParameterBase flags stay in.
            if (flags != nullptr && ! flags->restorable.load())
                continue;

            const auto& range = ranged->getNormalisableRange();
            settings << ranged->getParameterID() << " = " << shortestText (atEnd ? range.end : range.start) << "\n";
        }

        juce::StringArray errors;
        EXPECT_TRUE (build (settings, errors).isValid()) << (atEnd ? "ends: " : "starts: ") << joined (errors);
    }
}

TEST_F (PatchBuilder, WritesTheSaveTemplateMetadataAndTheListForm)
{
    juce::StringArray errors;
    const auto patch = build ("category = Pads\ntypes = Poly, Evolving\ntimbres = Warm\nalpha = 3\nmacro_label1 = Bright", errors);
    ASSERT_TRUE (patch.isValid()) << joined (errors);

    const auto metadata = patch.getChildWithName (metaDataID);
    juce::StringArray names;

    for (int i = 0; i < metadata.getNumProperties(); ++i)
        names.add (metadata.getPropertyName (i).toString());

    // Only the one macro label that was set appears, after instrument and before alpha. notes
    // appears even though it was never set.
    EXPECT_EQ (names.joinIntoString (","), "name,author,collection,notes,category,types,timbres,favourite,instrument,macro_label1,alpha");
    // List values carry a trailing comma; favourite defaults to "0".
    EXPECT_EQ (metadata[typesID].toString(), "Poly,Evolving,");
    EXPECT_EQ (metadata[timbresID].toString(), "Warm,");
    EXPECT_EQ (metadata[favID].toString(), "0");
    EXPECT_EQ (metadata[instrumentID].toString(), "Vellix");
    EXPECT_EQ (metadata[alphaID].toString(), "3");
}

// The first build sets VCFFreq and KeyboardMode; the second must still show their defaults, 16000
// and 0, so nothing carries over between builds on the same builder.
TEST_F (PatchBuilder, StartsEveryPatchFromTheDefaultsWhateverTheOneBeforeSet)
{
    juce::StringArray errors;
    const auto first = build ("VCFFreq = 500\nKeyboardMode = 3\nSawAmp = 0.8", errors);
    const auto second = build ("SawAmp = 0.5", errors);
    ASSERT_TRUE (first.isValid() && second.isValid()) << joined (errors);

    EXPECT_FLOAT_EQ ((float) (double) paramNamed (first, ParameterIDs::VCFFreq)[PatchFile::valueID], 500.0f);
    EXPECT_FLOAT_EQ ((float) (double) paramNamed (second, ParameterIDs::VCFFreq)[PatchFile::valueID], 16000.0f);
    EXPECT_EQ ((int) paramNamed (second, ParameterIDs::KeyboardMode)[PatchFile::valueID], 0);
    EXPECT_FLOAT_EQ ((float) (double) paramNamed (second, ParameterIDs::SawAmp)[PatchFile::valueID], 0.5f);

    // Beyond the overrides, the second patch is the untouched layout.
    const auto defaults = build ("", errors);
    ASSERT_EQ (second.getChildWithName (paramDataID).getNumChildren(), defaults.getChildWithName (paramDataID).getNumChildren());
    int differing = 0;

    // Compares the parameter entries pairwise by position; only SawAmp's entry may differ, so the
    // count must be exactly 1.
    for (int i = 0; i < defaults.getChildWithName (paramDataID).getNumChildren(); ++i)
        if (! second.getChildWithName (paramDataID).getChild (i).isEquivalentTo (defaults.getChildWithName (paramDataID).getChild (i)))
            ++differing;

    EXPECT_EQ (differing, 1);
}

TEST (PatchFileName, IsThePatchNameOnlyWhenThatIsALegalFileName)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    EXPECT_EQ (FactoryPatchBuilder::fileFor ("Slow Tide Pad", folder), folder.getChildFile ("Slow Tide Pad.xml"));

    // Empty names, path separators, a parent escape, leading or trailing dots and '?' all give a
    // default File rather than a path.
    for (const auto* name : { "", "../Escape", "A/B", "Trailing.", ".hidden", "Why?" })
        EXPECT_EQ (FactoryPatchBuilder::fileFor (name, folder), juce::File()) << name;
}
} // namespace
