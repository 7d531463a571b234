/*
 * Builds VellixAudioProcessor instances directly and checks what they show a host and what they
 * leave on disk. Each test gets its own temporary configuration home. The settings file, the
 * factory patch folder and the library file that an instance reads and writes are therefore
 * private to that test. Instances are opened and closed in nested scopes, so a test can inspect
 * files written by a destructor before the next instance reads them. The tests cover identity and
 * program answers, bus layouts, the starting state tree, the user settings round trip, unchanged
 * runs that write nothing, damaged settings files, output before preparation and level text
 * parsing.
 */
#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "patchlibrary/PatchLibraryPaths.h"
#include "patchlibrary/ZD_GzipHandler.h"
#include "support/MessagePump.h"
#include "support/PatchTrees.h"

#include <map>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;

class Lifecycle : public ::testing::Test
{
protected:
    // Constructed before the test body, so every processor made in a test reads its stored
    // settings from, and writes them back to, this home.
    TemporaryConfigHome configHome;
};
} // namespace

TEST_F (Lifecycle, AnswersTheHostsIdentityQuestions)
{
    VellixAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Vellix");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    // A single program: the index checks below show that out-of-range indices, including negative
    // ones, still answer with that program's name.
    EXPECT_EQ (processor.getNumPrograms(), 1);

    // The one program carries a name for hosts that list it; with no patch current it is
    // the starting point's.
    for (auto index : { -1, 0, 1, 127, 100000 })
        EXPECT_EQ (processor.getProgramName (index), "Init") << index;

    // Neither call has any effect. The current program stays 0, and its name still comes from the
    // patch rather than from a host rename.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Init");

    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    // Pins the exact parameter count, so adding or removing a parameter means updating this
    // number.
    EXPECT_EQ (processor.getParameters().size(), 628);
}

TEST_F (Lifecycle, AcceptsOnlyMonoOrStereoOutput)
{
    VellixAudioProcessor processor;

    struct Case
    {
        juce::AudioChannelSet output;
        juce::AudioChannelSet input;
        bool supported;
    };

    // Only the output set decides the answer: mono and stereo pass whatever input comes with them,
    // while quadraphonic, 5.1 and a disabled output fail.
    const Case cases[] {
        { juce::AudioChannelSet::mono(), {}, true },
        { juce::AudioChannelSet::stereo(), {}, true },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::quadraphonic(), true },
        { juce::AudioChannelSet::quadraphonic(), {}, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::stereo(), false },
        { juce::AudioChannelSet::disabled(), {}, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);

        // A disabled input in the table stands for no input bus at all, rather than a disabled
        // bus.
        if (! c.input.isDisabled())
            layout.inputBuses.add (c.input);

        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported) << c.output.getDescription();
    }

    EXPECT_FALSE (processor.isBusesLayoutSupported ({})) << "no output bus at all";
}

TEST_F (Lifecycle, StartsWithDefaultTreesNothingToUndoAndNoPresetApplied)
{
    VellixAudioProcessor processor;

    EXPECT_FALSE (processor.getUndoManager().canUndo());
    // With no stored user settings, the effect sub-block size starts at its default of 32 samples.
    EXPECT_EQ (processor.getEffectSubBlockSize(), 32);

    // Compared index by index below, so the order in which the state tree's properties are created
    // is part of what is tested.
    const juce::Identifier expected[] { SN::GlobalTempo, SN::GlobalTuning, SN::ExtendMode, SN::isBrowserVisible,
                                        SN::ReverbLock, SN::DelayLock, SN::DistortionLock, SN::BendRangeLock,
                                        SN::CurrentReverbPreset, SN::SequencerSliderView, SN::SequencerRecord,
                                        SN::SequencerPlayMode, SN::KeyboardHold };
    const auto& state = processor.getProcessorState();
    ASSERT_EQ (state.getNumProperties(), (int) std::size (expected));

    for (int i = 0; i < state.getNumProperties(); ++i)
        EXPECT_EQ (state.getPropertyName (i), expected[i]);

    EXPECT_EQ ((int) state[SN::CurrentReverbPreset], 0);

    // Preset 0 would have set the reverb mix to 0.5 and the size to 0.
    auto& tree = processor.getParameterTree();
    // Reads a parameter back in plain units by converting its normalised value through the
    // parameter's own range.
    const auto plainOf = [&tree] (const juce::String& id)
    {
        auto* p = tree.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    };
    EXPECT_FLOAT_EQ (plainOf (ids::ReverbMix), 0.0f);
    EXPECT_FLOAT_EQ (plainOf (ids::ReverbSize), 1.0f);

    // All four time units start at the free tempo of 120 until a host or the user sets another.
    for (auto* unit : { &processor.getTimeUnit (VellixAudioProcessor::TimeUnitIndex::performance),
                        &processor.getTimeUnit (VellixAudioProcessor::TimeUnitIndex::lfo),
                        &processor.getTimeUnit (VellixAudioProcessor::TimeUnitIndex::crossModulation),
                        &processor.getTimeUnit (VellixAudioProcessor::TimeUnitIndex::delay) })
        EXPECT_DOUBLE_EQ (unit->get_tempo(), 120.0);
}

TEST_F (Lifecycle, TakesTheStoredUserSettingsAndWritesThemBackOnClose)
{
    // The stored file holds a user state node with non-default values, plus a browser node the
    // processor does not use; the browser node must survive a rewrite.
    juce::ValueTree stored ("props");
    juce::ValueTree user (SN::UserStateNode);
    user.setProperty (SN::SubBlockProcessingSize, 3, nullptr);
    user.setProperty (SN::ModWheelSensitivity, 1, nullptr);
    user.setProperty (SN::TailOffOnTransportStop, false, nullptr);
    stored.appendChild (user, nullptr);

    juce::ValueTree browser ("UPB_Props");
    browser.setProperty ("kept", "yes", nullptr);
    stored.appendChild (browser, nullptr);

    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (stored, configHome.propertiesFile()));

    {
        VellixAudioProcessor processor;

        // The re-announcement at the end of construction hands the stored values on.
        EXPECT_EQ (processor.getEffectSubBlockSize(), 64);
        EXPECT_FLOAT_EQ (processor.getMidiCCManager().modWheelFactor.load(), 0.25f);
        EXPECT_FALSE ((bool) processor.getUserState()[SN::TailOffOnTransportStop]);

        // The browser flag is set to true here but reads false in the written file, so it is not
        // written back as set.
        processor.getUserState().setProperty (SN::isBrowserVisible, true, nullptr);
        processor.getUserState().setProperty (SN::ModWheelSensitivity, 2, nullptr);
        // Deleting the file before the processor closes proves that whatever is read below was
        // written on close.
        configHome.propertiesFile().deleteFile();
    }

    // Closing the instance writes the file even though no editor was ever opened.
    const auto written = ZD_GzipHandler::getValueTreeFromFile (configHome.propertiesFile());
    ASSERT_TRUE (written.isValid());
    // Written in a fixed order: user state first, then the browser node copied unchanged, then a
    // MIDI controller node.
    ASSERT_EQ (written.getNumChildren(), 3);
    EXPECT_TRUE (written.getChild (0).hasType (SN::UserStateNode));
    EXPECT_TRUE (written.getChild (1).hasType ("UPB_Props"));
    EXPECT_EQ (written.getChild (1)["kept"].toString(), "yes");
    EXPECT_TRUE (written.getChild (2).hasType ("MIDICC"));

    const auto writtenUser = written.getChild (0);
    EXPECT_FALSE ((bool) writtenUser[SN::isBrowserVisible]);
    EXPECT_EQ ((int) writtenUser[SN::ModWheelSensitivity], 2);
    // The sub-block size was never touched, and is written back as the stored index 3.
    EXPECT_EQ ((int) writtenUser[SN::SubBlockProcessingSize], 3);
}

TEST_F (Lifecycle, OpeningAndClosingWithNothingChangedWritesNoUserFile)
{
    // Every file below the user's configuration and data folders, with its content.
    const auto userFiles = [this]
    {
        std::map<juce::String, juce::String> files;

        // Three levels up from the settings file and one up from the factory folder are the roots
        // of the user's configuration and data.
        for (const auto& folder : { configHome.propertiesFile().getParentDirectory().getParentDirectory().getParentDirectory(),
                                    configHome.factoryPatchFolder().getParentDirectory() })
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
                files[file.getFullPathName()] = file.loadFileAsString() + "@" + file.getLastModificationTime().toISO8601 (true);

        return files;
    };

    ASSERT_TRUE (configHome.factoryPatchFolder().createDirectory().wasOk());
    ASSERT_TRUE (PatchFile::writeFile (makePatchTree (VellixAudioProcessor::startUpPatchName, "Init", { { ids::VCFFreq, "500" } }),
                                       configHome.factoryPatchFolder().getChildFile (VellixAudioProcessor::startUpPatchName + ".xml")));
    const auto libraryFile = PatchLibraryPaths::getLibraryFile (PatchLibraryPaths::getDefaultRoot());

    {
        // Until its background scan is in, the library is stored marked as held in part, and
        // the next start goes on with it.
        SCOPED_TRACE ("a first start: only the library is stored, complete");
        // Waits until the library file exists without its partial-index mark, so the background
        // scan has finished before this instance closes.
        VellixAudioProcessor first;
        ASSERT_TRUE (pumpUntil ([&]
                                {
                                    const auto stored = ZD_GzipHandler::getValueTreeFromFile (libraryFile);
                                    return stored.isValid() && ! stored.hasProperty ("indexedInPart"); }));
    }

    // A close with no setting changed must not create the settings file.
    EXPECT_FALSE (configHome.propertiesFile().exists()) << "no setting was changed";

    {
        SCOPED_TRACE ("a setting changed: stored on close");
        VellixAudioProcessor changed;
        changed.getUserState().setProperty (SN::ModWheelSensitivity, 2, nullptr);
    }

    ASSERT_TRUE (configHome.propertiesFile().existsAsFile());
    const auto before = userFiles();
    juce::Thread::sleep (1100); // a rewrite would show in the modification time too

    // Two further open-and-close rounds with nothing changed; neither may rewrite the settings
    // file or the finished library.
    for (int round = 0; round < 2; ++round)
    {
        VellixAudioProcessor scanned;
        pumpFor (50);
    }

    EXPECT_EQ (userFiles(), before);
}

TEST_F (Lifecycle, AnUnreadablePropertiesFileIsKeptWhenTheSettingsAreNextStored)
{
    juce::ValueTree stored ("props");
    juce::ValueTree user (SN::UserStateNode);
    user.setProperty (SN::ModWheelSensitivity, 1, nullptr);
    stored.appendChild (user, nullptr);
    ASSERT_TRUE (ZD_GzipHandler::writeValueTreeToFile (stored, configHome.propertiesFile()));

    // Cut to half its length, as a full disk or a crash may leave it.
    juce::MemoryBlock damaged;
    ASSERT_TRUE (configHome.propertiesFile().loadFileAsData (damaged));
    // Halving the compressed bytes leaves a file that can no longer be read as a tree.
    damaged.setSize (damaged.getSize() / 2);
    ASSERT_TRUE (configHome.propertiesFile().replaceWithData (damaged.getData(), damaged.getSize()));

    const auto kept = configHome.propertiesFile().getSiblingFile ("props.xml.unreadable");
    const auto content = [] (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    };

    {
        VellixAudioProcessor unchanged;
        // The whole file is treated as unreadable, so the sensitivity is the default 0 instead of
        // the stored 1.
        EXPECT_EQ ((int) unchanged.getUserState()[SN::ModWheelSensitivity], 0) << "nothing of it is usable";
    }

    EXPECT_EQ (content (configHome.propertiesFile()), damaged) << "closing with nothing changed leaves it";
    EXPECT_FALSE (kept.exists());

    {
        VellixAudioProcessor changed;
        changed.getUserState().setProperty (SN::ModWheelSensitivity, 3, nullptr);
    }

    // Once a change has to be stored, the damaged bytes are moved to the sibling file unchanged,
    // and a fresh settings file holds the new value.
    EXPECT_EQ (content (kept), damaged);
    const auto written = ZD_GzipHandler::getValueTreeFromFile (configHome.propertiesFile());
    EXPECT_EQ ((int) written.getChildWithName (SN::UserStateNode)[SN::ModWheelSensitivity], 3);
}

TEST_F (Lifecycle, RendersSilenceUntilPrepared)
{
    VellixAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 128);
    // Zeroes the whole buffer, so the single 1.0 at sample 5 is the only non-zero input.
    buffer.applyGain (0.0f);
    buffer.setSample (0, 5, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

    // Called without prepareToPlay: the input sample must be cleared and the note consumed without
    // sounding.
    processor.processBlock (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (Lifecycle, LevelTextsMeaningSilenceReadAsSilence)
{
    VellixAudioProcessor processor;

    // What the host shows for a level at its bottom must read back as that level.
    for (const auto* id : { "OutputAmp", "SawAmp", "ADSRSustain", "VCAGain" })
    {
        auto* parameter = processor.getParameterTree().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_EQ (parameter->getValueForText ("-INF dB"), 0.0f) << id;
        // Round trip at the bottom of each level: the text the parameter itself gives for 0 must
        // parse back to exactly 0.
        EXPECT_EQ (parameter->getValueForText (parameter->getText (0.0f, 64)), 0.0f) << id;
    }
}
} // namespace vellix::test
