/*
 * Checks how patches pass between the patch manager, the host session, the undo manager and the
 * program interface. SetUp writes two factory patches before the fixture builds the processor, so
 * construction already finds the start-up patch. Other patches are chosen through the metadata
 * library's selectPatch. Sessions are produced and consumed through getStateInformation and
 * setStateInformation. Several steps complete only on the message thread, so the tests pump it or
 * deliver to it before reading the current patch name or a parameter.
 */
#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "patchlibrary/PerUserBrowserState.h"
#include "support/MessagePump.h"
#include "support/PatchTrees.h"

#include <map>

namespace vellix::test
{
namespace
{
namespace ids = ParameterIDs;

/** Factory patches written before the processor is built, as an installation leaves them. */
class PatchHandOver : public ProcessorFixture
{
protected:
    // The patches must exist before the base SetUp creates the processor, which loads the start-up
    // patch during construction.
    void SetUp() override
    {
        ASSERT_TRUE (configHome.factoryPatchFolder().createDirectory().wasOk());
        writePatch (VellixAudioProcessor::startUpPatchName, { { ids::VCFFreq, "500" }, { ids::SawAmp, "0.5" } });
        writePatch ("Bright", { { ids::VCFFreq, "9000" }, { ids::SawAmp, "1" } });
        ProcessorFixture::SetUp();
    }

    void writePatch (const juce::String& name, const std::map<juce::String, juce::String>& values)
    {
        const auto patch = makePatchTree (name, "Init", values);
        ASSERT_TRUE (PatchFile::writeFile (patch, configHome.factoryPatchFolder().getChildFile (name + ".xml")));
    }

    // Reads the name from the current patch's metadata, which can differ from the program name
    // when a session carries none.
    juce::String currentPatchName() { return p().getPatchManager().currentMetadata[nameID].toString(); }
};
} // namespace

TEST_F (PatchHandOver, TheStartUpPatchIsCurrentAfterConstructionAndCannotBeUndone)
{
    EXPECT_EQ (currentPatchName(), VellixAudioProcessor::startUpPatchName);
    EXPECT_FLOAT_EQ (plain (ids::VCFFreq), 500.0f);
    EXPECT_FALSE (p().getUndoManager().canUndo());

    // Not even once the parameter tree has taken the start-up values into its own tree.
    [[maybe_unused]] const auto flushed = p().getParameterTree().copyState();
    deliverToMessageThread();
    EXPECT_FALSE (p().getUndoManager().canUndo());
}

TEST_F (PatchHandOver, TheOneProgramIsNamedAfterTheCurrentPatch)
{
    EXPECT_EQ (p().getProgramName (0), VellixAudioProcessor::startUpPatchName);

    p().getPatchManager().metadataLibrary->selectPatch ("Bright", true);
    EXPECT_EQ (p().getProgramName (0), "Bright");

    // A session without a patch name leaves the starting point's name.
    auto state = juce::ValueTree ("STATE");
    state.appendChild (juce::ValueTree (paramDataID), nullptr);
    p().getPatchManager().restoreState (state);
    EXPECT_EQ (p().getProgramName (0), "Init");
}

TEST_F (PatchHandOver, UnderTheAAXWrapperTheFirstEditorSelectsTheStartUpPatch)
{
    // Set only for the next creation and reset straight away, so processors built later are not
    // treated as AAX.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    create();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    ASSERT_EQ (p().wrapperType, juce::AudioProcessor::wrapperType_AAX);
    // Under this wrapper, construction loads no patch; the first editor does.
    EXPECT_FALSE (p().getPatchManager().currentPatch.isValid());

    std::unique_ptr<juce::AudioProcessorEditor> editor (p().createEditor());
    EXPECT_EQ (currentPatchName(), VellixAudioProcessor::startUpPatchName);
    EXPECT_FLOAT_EQ (plain (ids::VCFFreq), 500.0f);
    EXPECT_FALSE (p().getUndoManager().canUndo()) << "the start-up choice can be undone";

    // A second editor leaves the user's choice alone.
    p().getPatchManager().metadataLibrary->selectPatch ("Bright", true);
    // Destroying and rebuilding the editor checks that only the first editor picks the start-up
    // patch.
    editor.reset();
    editor.reset (p().createEditor());
    EXPECT_EQ (currentPatchName(), "Bright");
}

TEST_F (PatchHandOver, TheSessionCarriesTheCurrentPatchsMetadata)
{
    setPlain (ids::VCFFreq, 2000.0f);
    juce::MemoryBlock block;
    p().getStateInformation (block);

    // The parse skips the first 8 bytes and the final byte of the block, leaving the XML text
    // itself.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "metadata");
    // The session records the patch name alongside the changed cutoff, which no longer matches
    // that patch's 500.
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("name"), VellixAudioProcessor::startUpPatchName);

    // Another instance, on another patch, takes the session's patch name and sound.
    create();
    p().getPatchManager().metadataLibrary->selectPatch ("Bright", true);
    ASSERT_EQ (currentPatchName(), "Bright");

    p().setStateInformation (block.getData(), (int) block.getSize());
    // The restored patch name can arrive after the call returns, so the test pumps until it shows.
    pumpUntil ([this]
               { return currentPatchName() == VellixAudioProcessor::startUpPatchName; });
    EXPECT_EQ (currentPatchName(), VellixAudioProcessor::startUpPatchName);
    // The sound comes from the session's 2000, not from the start-up patch file's 500.
    EXPECT_FLOAT_EQ (plain (ids::VCFFreq), 2000.0f);
}

TEST_F (PatchHandOver, ARestoredSessionHasNothingToUndoAndAnUndoneLoadComesBackToIt)
{
    writePatch ("Cold", { { ids::VCFFreq, "300" }, { ids::SawAmp, "0" } });

    // The session: Bright loaded, its cutoff turned.
    p().getPatchManager().metadataLibrary->selectPatch ("Bright", true);
    setPlain (ids::VCFFreq, 2000.0f);
    juce::MemoryBlock session;
    p().getStateInformation (session);

    for (const auto onAHostThread : { false, true })
    {
        SCOPED_TRACE (onAHostThread ? "restored on a host thread" : "restored on the message thread");

        // An instance that had a patch loaded before the host gave it the session.
        create();
        p().getPatchManager().metadataLibrary->selectPatch ("Cold", true);
        const auto restore = [&]
        { p().setStateInformation (session.getData(), (int) session.getSize()); };

        // Restoring once directly and once through runMessageLoopWhile covers both threads a host
        // may restore from.
        if (onAHostThread)
            runMessageLoopWhile (restore);
        else
            restore();

        deliverToMessageThread();
        ASSERT_EQ (currentPatchName(), "Bright");
        // A restore replaces the earlier Cold load without leaving it in the undo history.
        EXPECT_FALSE (p().getUndoManager().canUndo());

        // A load undone comes back to the session's patch and sound, not to the earlier one.
        p().getPatchManager().metadataLibrary->selectPatch (VellixAudioProcessor::startUpPatchName, true);
        ASSERT_TRUE (p().getUndoManager().undo());
        deliverToMessageThread();
        EXPECT_EQ (currentPatchName(), "Bright");
        // Undo goes back to the session's turned cutoff and Bright's saw level, not to Cold's 300
        // and 0; after that there is nothing left to undo.
        EXPECT_NEAR (plain (ids::VCFFreq), 2000.0f, 1.0f);
        EXPECT_NEAR (plain (ids::SawAmp), 1.0f, 0.001f);
        EXPECT_FALSE (p().getUndoManager().canUndo());

        ASSERT_TRUE (p().getUndoManager().redo());
        deliverToMessageThread();
        EXPECT_EQ (currentPatchName(), VellixAudioProcessor::startUpPatchName);
        EXPECT_NEAR (plain (ids::VCFFreq), 500.0f, 1.0f);
    }
}

TEST_F (PatchHandOver, AProgramChangeLoadsTheSlotsPatchOnTheMessageThread)
{
    auto& browserState = *p().getPatchManager().getPerUserState();
    auto slots = browserState.getChildWithName (PerUserBrowserState::IDs::ProgChangeSlots);
    ASSERT_GT (slots.getNumChildren(), 5);
    slots.getChild (5).setProperty (PerUserBrowserState::IDs::assigned_patch, "Bright", nullptr);

    juce::MidiBuffer midi;
    // Program 5 on channel 3 at sample 10 of the block addresses slot 5, which has just been
    // assigned Bright.
    midi.addEvent (juce::MidiMessage::programChange (3, 5), 10);
    render (256, 256, midi);

    // Nothing is loaded on the audio thread.
    EXPECT_EQ (currentPatchName(), VellixAudioProcessor::startUpPatchName);

    EXPECT_TRUE (pumpUntil ([this]
                            { return currentPatchName() == "Bright"; }));
    // Bright's stored cutoff of 9000 shows the patch's values were applied, not only its name.
    EXPECT_FLOAT_EQ (plain (ids::VCFFreq), 9000.0f);

    // The slot is stored with the user's settings.
    juce::MemoryBlock session;
    p().getStateInformation (session);
    // A fresh instance reads the slot assignment back, so it was stored with the per-user settings
    // rather than only in memory.
    create();
    EXPECT_EQ (PerUserBrowserState::getAssignedPatch (*p().getPatchManager().getPerUserState(), 5), "Bright");
}

TEST_F (PatchHandOver, AuditionNotesSound)
{
    // No saw level is set here: the start-up patch's 0.5 is what sounds.
    setPlain (ids::ADSRSustain, 1.0f);
    render (256, 256);

    p().getPatchManager().auditionKeyboardState.noteOn (1, 60, 0.5f);
    const auto out = render (9600, 256);
    EXPECT_GT (rms (out, 4800, 4800), 0.005f);

    p().getPatchManager().auditionKeyboardState.noteOff (1, 60, 0.0f);
    const auto after = render (48000, 256);
    EXPECT_LT (rms (after, 24000, 24000), 1.0e-4f);
}
} // namespace vellix::test
