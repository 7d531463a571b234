// Values typed into the built VST3's parameters, as a host hands them over: the host asks the
// wrapper for a parameter's text and gives back what the user typed, and the plug-in reads it.
// Skipped while the bundle is not built.

#include "tests/support/NoteValueTypings.h"
#include "tools/vellixhost/Render.h"
#include "tools/vellixhost/Vst3Plugin.h"
#include "tools/vellixhost/tests/SavedSessions.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace
{
using namespace vellix::host;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

class TypedValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const juce::File bundle (VELLIXHOST_VST3_BUNDLE);

        if (! bundle.exists())
        {
            GTEST_SKIP() << "VST3 bundle not built: " << bundle.getFullPathName();
        }

        juce::String error;
        loaded = Vst3Plugin::load (bundle, 2, error);
        ASSERT_NE (loaded, nullptr) << error;
        plugin = static_cast<Vst3Plugin*> (loaded.get());
    }

    /** The four time units follow their sync switches once the plug-in has processed them. */
    void syncTheTimeUnits()
    {
        Score score;

        for (const auto* name : { "PPC LFO Sync", "LFO Sync", "XMod Sync", "Delay Sync" })
        {
            const auto index = plugin->findParameter (name);
            ASSERT_GE (index, 0) << name;
            score.addParameterChange (0, index, 1.0f);
        }

        ASSERT_TRUE (render (*plugin, score, sampleRate, blockSize, 4 * blockSize).succeeded);
    }

    /** A block of a host whose transport stands at this tempo, with the four sync switches
        set as given. */
    void playABlockAt (double tempo, bool synced)
    {
        Score score;
        TransportTimeline transport;
        transport.tempo = tempo;
        transport.playFrom = std::numeric_limits<juce::int64>::max();
        score.setTransport (transport);

        for (const auto* name : { "PPC LFO Sync", "LFO Sync", "XMod Sync", "Delay Sync" })
        {
            const auto index = plugin->findParameter (name);
            ASSERT_GE (index, 0) << name;
            score.addParameterChange (0, index, synced ? 1.0f : 0.0f);
        }

        ASSERT_TRUE (render (*plugin, score, sampleRate, blockSize, 4 * blockSize).succeeded);
    }

    void renderABlock()
    {
        Score score;
        ASSERT_TRUE (render (*plugin, score, sampleRate, blockSize, blockSize).succeeded);
    }

    /** What the plug-in shows after the user typed this. */
    juce::String typedInto (const char* name, const juce::String& typed)
    {
        const auto index = plugin->findParameter (name);
        EXPECT_GE (index, 0) << "no parameter \"" << name << "\"";
        return plugin->getParameterText (index, plugin->getValueForText (index, typed));
    }

    /** A fresh instance again, with the factory patches installed: its start-up patch is in
        effect before any block. */
    void reloadWithFactoryPatches()
    {
        plugin = nullptr;
        loaded.reset();
        factoryPatches = std::make_unique<test::InstalledFactoryPatches>();
        ASSERT_GT (factoryPatches->count, 1);

        juce::String error;
        loaded = Vst3Plugin::load (juce::File (VELLIXHOST_VST3_BUNDLE), 2, error);
        ASSERT_NE (loaded, nullptr) << error;
        plugin = static_cast<Vst3Plugin*> (loaded.get());
    }

    /** Sets a parameter as a host does while its transport stands: the plug-in takes the value
        at once, and no block is processed. */
    void setWithoutABlock (const char* name, float value)
    {
        const auto index = plugin->findParameter (name);
        ASSERT_GE (index, 0) << name;
        plugin->setParameter (index, value);
        plugin->getState(); // hands the host's pending changes to the plug-in now
    }

    /** Sets a parameter away from both ends and from its default, so that any move shows, and
        returns the text it then shows. */
    juce::String setToTheMiddle (const char* name)
    {
        const auto index = plugin->findParameter (name);
        const auto info = plugin->getParameterInfo (index);
        const auto middle = info.numSteps == 2 ? (info.defaultValue < 0.5f ? 1.0f : 0.0f) : 0.6f;
        setWithoutABlock (name, middle);
        return plugin->getParameterText (index, middle);
    }

    /** Sets a parameter in the first of a few blocks. */
    void setInABlock (const char* name, float value)
    {
        const auto index = plugin->findParameter (name);
        ASSERT_GE (index, 0) << name;
        Score score;
        score.addParameterChange (0, index, value);
        ASSERT_TRUE (render (*plugin, score, sampleRate, blockSize, 4 * blockSize).succeeded);
    }

    /** The texts shown at `positions` evenly spread positions of the parameter that, typed
        back, show another text. */
    juce::StringArray shownTextsReadAsAnotherValue (const char* name, int positions)
    {
        const auto index = plugin->findParameter (name);
        EXPECT_GE (index, 0) << name;
        juce::StringArray mismatches;

        for (int position = 0; position < positions; ++position)
        {
            const auto text = plugin->getParameterText (index, (float) position / (float) (positions - 1));
            const auto shown = plugin->getParameterText (index, plugin->getValueForText (index, text));

            if (shown != text)
                mismatches.add (juce::String (name) + " shows \"" + text + "\"; typed back it shows \"" + shown + "\"");
        }

        return mismatches;
    }

    struct Typing
    {
        bool synced;
        const char* parameter;
        const char* typed;
        const char* shown;
    };

    /** Types each text with the time units free, then synced, and checks what it shows. */
    template <size_t size>
    void expectShown (const Typing (&typings)[size])
    {
        for (const auto synced : { false, true })
        {
            if (synced)
                syncTheTimeUnits();

            for (const auto& typing : typings)
            {
                if (typing.synced == synced)
                {
                    EXPECT_EQ (typedInto (typing.parameter, typing.typed), juce::String (typing.shown))
                        << typing.parameter << " typed \"" << typing.typed << "\"" << (synced ? " synced" : " free");
                }
            }
        }
    }

    std::unique_ptr<test::InstalledFactoryPatches> factoryPatches;

    std::unique_ptr<HostedPlugin> loaded;
    Vst3Plugin* plugin = nullptr;
};

// Every step of a stepped parameter and five positions of a continuous one, with the time
// units free and synced: the text shown, typed back, gives the value shown and shows the same
// text. A stepped parameter's text reads back in any letter case.
TEST_F (TypedValues, EveryShownTextReadsBackAsTheValueShown)
{
    for (const auto* timeUnits : { "free", "synced" })
    {
        if (juce::String (timeUnits) == "synced")
            syncTheTimeUnits();

        juce::StringArray mismatches;
        int textsTyped = 0;

        for (int index = 0; index < plugin->getNumParameters(); ++index)
        {
            const auto info = plugin->getParameterInfo (index);
            const auto stepped = info.numSteps > 0;
            const auto positions = stepped ? info.numSteps : 5;

            for (int position = 0; position < positions; ++position)
            {
                const auto value = (float) position / (float) (positions - 1);
                const auto text = plugin->getParameterText (index, value);
                const auto typings = stepped ? juce::StringArray { text, text.toUpperCase(), text.toLowerCase() } : juce::StringArray { text };

                for (const auto& typed : typings)
                {
                    ++textsTyped;
                    const auto read = plugin->getValueForText (index, typed);
                    const auto shown = plugin->getParameterText (index, read);

                    if (shown != text || (stepped && juce::roundToInt (read * (float) (positions - 1)) != position))
                        mismatches.add (info.name + " at " + juce::String (value) + " shows \"" + text + "\"; typed \"" + typed
                                        + "\" it shows \"" + shown + "\"");
                }
            }
        }

        EXPECT_GT (textsTyped, 0);
        EXPECT_TRUE (mismatches.isEmpty()) << "time units " << timeUnits << ": " << mismatches.size() << " of " << textsTyped
                                           << " typed texts read back as another value:\n"
                                           << mismatches.joinIntoString ("\n");
    }
}

// A time typed with "ms" or "s" takes that unit in any letter case; a bare number keeps its
// meaning: seconds while free, beats while synced.
TEST_F (TypedValues, TimesTakeTheirTypedUnit)
{
    const Typing typings[] = {
        { false, "VCF Cutoff Env Attack", "250ms", "0.25 s" },
        { false, "VCF Cutoff Env Attack", "250 ms", "0.25 s" },
        { false, "VCF Cutoff Env Attack", "250 MS", "0.25 s" },
        { false, "VCF Cutoff Env Attack", "0.25s", "0.25 s" },
        { false, "VCF Cutoff Env Attack", "0.25", "0.25 s" },
        { false, "VCF Cutoff LFO Rate", "2", "2 s" },
        { false, "Glide", "3S", "3S" },
        { false, "Glide", "250ms", "0.25S" },
        { false, "Glide", "0.25", "0.25S" },
        { false, "PPC LFO Rate", "128.00 S", "128 S" },
        { false, "PPC LFO Rate", "500 ms", "0.5 S" },
        { false, "PPC LFO Rate", "1", "1 S" },
        { false, "ADSR Env Attack", "250ms", "0.25" },
        { false, "ADSR Env Attack", "2", "2" },
        { false, "Reverb Pre-Delay", "120 ms", "0.12 S" },
        { false, "Reverb Pre-Delay", "0.5", "0.5 S" },
        { false, "Delay Time L", "250ms", "0.25 S" },
        { false, "Delay Time L", "0.25", "0.25 S" },
        { false, "VCF Cutoff LFO Resync", "off", "Off" },
        { false, "VCF Cutoff LFO Resync", "OFF", "Off" },
        { false, "VCF Cutoff LFO Resync", "50", "50 %" },
        { true, "VCF Cutoff Env Attack", "250ms", "1/2 Beats" },
        { true, "VCF Cutoff Env Attack", "2", "2 Beats" },
        { true, "VCF Cutoff LFO Rate", "1/4", "1/4 Beats" },
        { true, "Delay Time L", "250 MS", "1/2 Beats" },
        { true, "Delay Time L", "1", "1 Beats" },
        { true, "PPC LFO Rate", "0.5s", "1 Beats" },
        { true, "PPC LFO Rate", "2", "2 Beats" },
    };

    expectShown (typings);
}

// Texts as musicians write them, typed after a block: "k" and "kHz" are thousands, a comma
// between digits is the decimal point, musical values read as written, a period typed into a
// frequency is its frequency, and bare numbers keep their meaning.
TEST_F (TypedValues, TextsReadAsMusiciansWriteThem)
{
    const Typing typings[] = {
        { false, "VCF Cutoff", "1.4k", "1400" },
        { false, "VCF Cutoff", "2k", "2000" },
        { false, "VCF Cutoff", "16 kHz", "16000" },
        { false, "VCF Cutoff", "1,4 KHZ", "1400" },
        { false, "VCF Cutoff", "440 Hz", "440" },
        { false, "VCF Cutoff", "440", "440" },
        { false, "Master Volume", "-6,5 dB", "-6.50 dB" },
        { false, "Master Volume", "-6.5", "-6.50 dB" },
        { false, "ADSR Env Attack", "0,25 s", "0.25" },
        { false, "ADSR Env Attack", "0,25", "0.25" },
        { false, "Glide", "0,4", "0.4S" },
        { false, "VCF Cutoff Env Attack", "0,25 s", "0.25 s" },
        { false, "Delay Time L", "0,25 s", "0.25 S" },
        { false, "Sequencer Rate", "1/2", "2/4" },
        { false, "Sequencer Rate", "1/4 t", "1/4t" },
        { false, "Sequencer Rate", "1/8 T", "1/8t" },
        { false, "Sequencer Rate", "1/8.", "1/8." },
        { false, "Sequencer Rate", "3", "1/4" },
        { false, "LFO Frequency", "250ms", "4Hz" },
        { false, "LFO Frequency", "0,5 s", "2Hz" },
        { false, "LFO Frequency", "2,5", "2.5Hz" },
        { true, "VCF Cutoff", "2k", "2000" },
        { true, "Sequencer Rate", "1/4 T", "1/4t" },
        { true, "LFO Frequency", "250ms", "1/2 Beats" }, // 4 Hz, half a beat at 120 BPM
        { true, "Delay Time L", "1/4", "1/4 Beats" },
        { true, "VCF Cutoff Env Attack", "1 1/2", "1 1/2 Beats" },
    };

    renderABlock();
    expectShown (typings);
}

// A text lands on exactly the value it names, in any unit or musical form the parameter can
// mean (ordinals, triplets and dotted values, percent on a 0..1 value, Hz on a period,
// minutes, flats), or on the nearest end of the range.
TEST_F (TypedValues, TextsLandOnTheValueTheyName)
{
    const Typing typings[] = {
        { false, "Sequencer Rate", "8th", "1/8" },
        { false, "Sequencer Rate", "16th", "1/16" },
        { false, "Sequencer Rate", "8th t", "1/8t" },
        { true, "Delay Time L", "1/4T", "2/3 Beats" },
        { true, "Delay Time L", "1/4.", "1 1/2 Beats" },
        { false, "VCF Cutoff LFO Rate", "2 Hz", "0.5 s" },
        { false, "PPC LFO Rate", "2 Hz", "0.5 S" },
        { true, "VCF Cutoff LFO Rate", "2 Hz", "1 Beats" },
        { false, "Reverb Decay", "25%", "0.25" },
        { false, "Reverb Mix", "25 %", "0.25" },
        { false, "VCF Cutoff", "1k4", "1400" },
        { false, "Glide", "1 min", "3S" },
        { false, "ADSR Env Attack", "1 min", "20" },
        { false, "Base Note", "Db", "C#" },
        { false, "Base Note", "Bb", "A#" },
        { false, "Sequencer Randomise Key", "Db Major", "C# Major" },
        { false, "Sequencer Randomise Key", "Eb Natural Minor", "D# Natural Minor" },
        { false, "Step 1 Note", "Db4", "C#4" },
    };

    renderABlock();
    expectShown (typings);
}

// Thousands typed with a comma land on the thousands, a decimal comma stays a decimal, and a
// note length is the same note on every time: its beats while synced, and while free the
// note at the tempo (120 BPM without a host tempo) in the seconds or Hz the readout counts.
TEST_F (TypedValues, ThousandsAndNoteLengthsLandOnTheValueTheyName)
{
    const Typing typings[] = {
        { false, "VCF Cutoff", "1,000 Hz", "1000" },
        { false, "VCF Cutoff", "12,000", "12000" },
        { false, "VCF Cutoff", "2,5 kHz", "2500" },
        { false, "ADSR Env Attack", "1,000 ms", "1" },
        { false, "Glide", "1,000 ms", "1S" },
        { false, "Reverb Pre-Delay", "1,000 ms", "1 S" },
        { false, "Reverb Pre-Delay", "1,500", "1 S" },
        { false, "Delay Time L", "1,000 ms", "1 S" },
        { false, "ADSR Env Attack", "8th", "0.25" },
        { false, "Glide", "16th", "0.125S" },
        { false, "Delay Time L", "8th", "0.25 S" },
        { false, "VCF Cutoff LFO Rate", "8th", "0.25 s" },
        { false, "LFO Frequency", "8th", "4Hz" },
        { false, "Sequencer Rate", "8th", "1/8" },
        { true, "Delay Time L", "1,000 ms", "2 Beats" },
        { true, "Delay Time L", "8th", "1/2 Beats" },
        { true, "Delay Time L", "16th T", "1/6 Beats" },
        { true, "Delay Time L", "1/8", "1/8 Beats" },
        { true, "PPC LFO Rate", "8th.", "3/4 Beats" },
        { true, "VCF Cutoff Env Attack", "8th", "1/2 Beats" },
        { true, "LFO Frequency", "8th", "1/2 Beats" },
        { true, "Sequencer Rate", "16th", "1/16" },
    };

    renderABlock();
    expectShown (typings);
}

// A note value typed as a fraction, a whole number or an ordinal, marked triplet or dotted, is
// that note wherever a control has a musical reading; a bare fraction keeps its meaning where
// the control shows fractions of beats, and in seconds or Hz is the note at the tempo (120 BPM
// without a host tempo).
TEST_F (TypedValues, NoteValuesLandOnTheNoteTheyName)
{
    const Typing typings[] = {
        { false, "ADSR Env Attack", "1/4", "0.5" },
        { false, "ADSR Env Attack", "8T", "0.167" },
        { false, "LFO Frequency", "1/4", "2Hz" },
        { false, "Delay Time L", "1/4T", "0.333 S" },
        { true, "Delay Time L", "1/8.", "3/4 Beats" },
        { true, "Delay Time L", "16T", "1/6 Beats" },
        { true, "Delay Time L", "1/8", "1/8 Beats" },
        { true, "Sequencer Rate", "8thT", "1/8t" },
    };

    renderABlock();
    expectShown (typings);
}

// The typing rows the processor's reader and the value pop-up read, each at its host tempo:
// the built plug-in lands where they do, so a number of beats, a note, and a time or a
// frequency on a control that counts the other convert at the tempo the host plays.
TEST_F (TypedValues, TypedRowsLandAtTheTempoTheHostPlays)
{
    // A VST3 host knows the parameters by name.
    const std::map<juce::String, const char*> names {
        { "ADSRAttack", "ADSR Env Attack" },
        { "DelayTimeL", "Delay Time L" },
        { "LFOFreq", "LFO Frequency" },
        { "PPCLfoRate", "PPC LFO Rate" },
        { "Portamento", "Glide" },
        { "ReverbPredelay", "Reverb Pre-Delay" },
        { "SawAmp", "Saw Amp" },
        { "SequencerRate", "Sequencer Rate" },
        { "VCFFreq", "VCF Cutoff" },
        { "VCFFreqEnvAttack", "VCF Cutoff Env Attack" },
        { "VCFFreqLfoFadeIn", "VCF Cutoff LFO Fade In" },
        { "VCFFreqLfoRate", "VCF Cutoff LFO Rate" },
    };

    auto rows = vellix::test::noteValueTypings();
    const auto& hostOnly = vellix::test::hostOnlyTypings();
    rows.insert (rows.end(), hostOnly.begin(), hostOnly.end());

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " typed \"" + row.typed + "\" at " + juce::String (row.tempo) + " BPM" + (row.synced ? " synced" : " free"));
        const auto name = names.find (row.id);
        ASSERT_NE (name, names.end()) << "no name for " << row.id;

        playABlockAt (row.tempo, row.synced);

        if (HasFatalFailure())
            return;

        const auto current = setToTheMiddle (name->second);
        EXPECT_EQ (typedInto (name->second, row.typed), row.plain ? juce::String (row.shown) : current);
    }
}

// A number that could be read either way, and would land on an end of the range only as
// thousands, names no value; so does a note where a control has no musical reading.
TEST_F (TypedValues, ATextMeantEitherWayOrANoteWithoutAMeaningChangesNothing)
{
    const std::pair<const char*, const char*> typings[] = {
        { "Glide", "2,500" },
        { "VCF Cutoff", "20,000" },
        { "Step 1 Velocity", "1,000" },
        { "VCF Cutoff", "8th" },
        { "Master Volume", "8th" },
        { "Reverb Mix", "16th" },
        { "VCF Cutoff Env Amp", "8th" },
        { "Polyphony", "4th" },
        { "VCF Cutoff", "8T" },
        { "Master Volume", "1/4T" },
    };

    renderABlock();

    for (const auto& [name, typed] : typings)
    {
        const auto current = setToTheMiddle (name);
        EXPECT_EQ (typedInto (name, typed), current) << name << " typed \"" << typed << "\"";
    }
}

// A text whose value could only be read from a part of it names no value, and leaves the
// parameter as it is.
TEST_F (TypedValues, NoValueIsReadFromAPartOfAText)
{
    const std::pair<const char*, const char*> typings[] = {
        { "Glide", "1/" },
        { "Glide", "250 Hz" },
        { "VCF Cutoff", "25%" },
        { "VCF Cutoff", "1/4" },
        { "Reverb Mix", "4x4" },
        { "Polyphony", "4 voices" },
        { "Sequencer Rate", "8 beats" },
        { "Step 1 Note", "60abc" },
        { "Base Note", "H" },
        { "Sequencer Randomise Key", "Db Dorian" },
        { "Unison", "2abc" },
    };

    renderABlock();

    for (const auto& [name, typed] : typings)
    {
        const auto current = setToTheMiddle (name);
        EXPECT_EQ (typedInto (name, typed), current) << name << " typed \"" << typed << "\"";
    }
}

// A text that names no value, typed after a block, leaves every kind of parameter as it is:
// the host takes the reading as the new value.
TEST_F (TypedValues, TextsNamingNoValueLeaveTheValueAsItIs)
{
    const char* const parameters[] = { "VCF Cutoff", "LFO Frequency", "Master Volume", "Glide", "ADSR Env Attack",
                                       "Delay Time L", "PPC LFO Rate", "VCF Cutoff LFO Rate", "VCF Cutoff Env Attack",
                                       "VCF Cutoff LFO Resync", "Delay Feedback", "Reverb Pre-Delay", "Sequencer Rate",
                                       "Keyboard Mode", "Polyphony", "Step 1 Note", "VCF Cutoff LFO Shape", "Unison", "Noise Type" };

    const char* const typings[] = { "", "  ", "abc", "info", "-info dB", "Infinite", "nano", "k", "ms", "dB", "%", "-", ".", "/", "Beats" };

    renderABlock();

    for (const auto* timeUnits : { "free", "synced" })
    {
        if (juce::String (timeUnits) == "synced")
            syncTheTimeUnits();

        for (const auto* name : parameters)
        {
            const auto index = plugin->findParameter (name);
            ASSERT_GE (index, 0) << name;

            const auto current = setToTheMiddle (name);

            for (const auto* typed : typings)
                EXPECT_EQ (typedInto (name, typed), current) << name << " typed \"" << typed << "\", time units " << timeUnits;
        }
    }
}

//==============================================================================
// A host may show and edit parameters before it plays, or between a switch and the next block:
// a time's text and the reading of a typed time follow the same sync switch, whatever the
// plug-in has processed. Every shown text typed back shows itself, and a beat fraction typed
// while synced reads as beats.
struct SyncedTime
{
    const char* sync;
    const char* time;
};

const SyncedTime syncedTimes[] = {
    { "Delay Sync", "Delay Time L" },
    { "Delay Sync", "Delay Time R" },
    { "PPC LFO Sync", "PPC LFO Rate" },
    { "XMod Sync", "VCF Cutoff LFO Rate" },
    { "XMod Sync", "Delay Time L Env Attack" },
};

constexpr int positionsPerTime = 201;

TEST_F (TypedValues, TypedDelayTimesOfAFreshInstanceReadAsTheyShowBeforeAndAfterTheFirstBlock)
{
    reloadWithFactoryPatches();

    // The start-up patch syncs the delay.
    const auto syncIndex = plugin->findParameter ("Delay Sync");
    ASSERT_GE (syncIndex, 0);
    ASSERT_EQ (plugin->getParameterText (syncIndex, plugin->getParameter (syncIndex)), "On");

    for (const auto* when : { "before the first block", "after it" })
    {
        if (juce::String (when) == "after it")
        {
            Score score;
            ASSERT_TRUE (render (*plugin, score, sampleRate, blockSize, 4 * blockSize).succeeded);
        }

        for (const auto* time : { "Delay Time L", "Delay Time R" })
        {
            const auto mismatches = shownTextsReadAsAnotherValue (time, positionsPerTime);
            EXPECT_TRUE (mismatches.isEmpty()) << when << ": " << mismatches.size() << " of " << positionsPerTime << " texts:\n"
                                               << mismatches.joinIntoString ("\n");
            EXPECT_EQ (typedInto (time, "1/4"), "1/4 Beats") << time << " " << when;
            EXPECT_EQ (typedInto (time, "2"), "2 Beats") << time << " " << when;
        }
    }
}

TEST_F (TypedValues, TypedTimesFollowASyncSwitchedSinceTheLastBlock)
{
    for (const auto synced : { true, false })
    {
        for (const auto& row : syncedTimes)
        {
            SCOPED_TRACE (juce::String (row.time) + ", " + row.sync + (synced ? " switched on" : " switched off"));

            // The time units have processed the other setting; then the switch, and no block.
            setInABlock (row.sync, synced ? 0.0f : 1.0f);
            setWithoutABlock (row.sync, synced ? 1.0f : 0.0f);

            for (const auto* when : { "before the next block", "after it" })
            {
                if (juce::String (when) == "after it")
                    setInABlock (row.sync, synced ? 1.0f : 0.0f);

                const auto mismatches = shownTextsReadAsAnotherValue (row.time, positionsPerTime);
                EXPECT_TRUE (mismatches.isEmpty()) << when << ": " << mismatches.size() << " of " << positionsPerTime << " texts:\n"
                                                   << mismatches.joinIntoString ("\n");

                // Beats while synced, seconds while free (120 BPM without a host tempo).
                const auto shown = typedInto (row.time, "1/4");
                EXPECT_EQ (shown.endsWith (" Beats"), synced) << when << ": \"1/4\" shows \"" << shown << "\"";

                if (synced)
                {
                    EXPECT_EQ (shown, "1/4 Beats") << when;
                }
            }
        }
    }
}

//==============================================================================
// A typed infinity or not-a-number never lands at the opposite end of what it says, whatever
// the parameter's kind and reader: minus infinity is the range's start, infinity its end, and
// not-a-number leaves the value as it is. "-INF dB", the readout of silence, stays silence.
TEST_F (TypedValues, TypedInfinitiesGiveTheEndTheySayAndNotANumberChangesNothing)
{
    enum class Lands
    {
        atStart,
        atEnd,
        unchanged
    };

    struct Typing
    {
        const char* typed;
        Lands lands;
    };

    const Typing typings[] = {
        { "-inf", Lands::atStart },
        { "-INF", Lands::atStart },
        { " -Inf ", Lands::atStart },
        { "-INF dB", Lands::atStart },
        { "-infinity", Lands::atStart },
        { "inf", Lands::atEnd },
        { "+inf", Lands::atEnd },
        { "INF", Lands::atEnd },
        { "inf dB", Lands::atEnd },
        { "nan", Lands::unchanged },
        { "NaN", Lands::unchanged },
        { "-nan", Lands::unchanged },
    };

    // Each kind of reader: seconds, the plain number, decibels, percentages, synced and free
    // times in beats, hertz, resync, whole numbers, names, notes and switches.
    const char* const parameters[] = { "Glide", "VCF Cutoff", "Master Volume", "Noise Amp", "Delay Feedback", "Delay Time L",
                                       "PPC LFO Rate", "VCF Cutoff LFO Rate", "VCF Cutoff Env Attack", "ADSR Env Attack",
                                       "LFO Frequency", "Reverb Pre-Delay", "VCF Cutoff LFO Resync", "Polyphony", "Bend Range",
                                       "Keyboard Mode", "Step 1 Note", "VCF Cutoff LFO Shape", "Unison", "Delay Sync" };

    for (const auto* timeUnits : { "free", "synced" })
    {
        if (juce::String (timeUnits) == "synced")
            syncTheTimeUnits();

        for (const auto* name : parameters)
        {
            const auto index = plugin->findParameter (name);
            ASSERT_GE (index, 0) << name;

            const auto current = setToTheMiddle (name);
            const auto start = plugin->getParameterText (index, 0.0f);
            const auto end = plugin->getParameterText (index, 1.0f);

            for (const auto& typing : typings)
            {
                const auto& expected = typing.lands == Lands::unchanged ? current : (typing.lands == Lands::atStart ? start : end);
                EXPECT_EQ (typedInto (name, typing.typed), expected) << name << " typed \"" << typing.typed << "\", time units " << timeUnits;
            }
        }
    }
}

//==============================================================================
// The performance LFO's rate shows the digits of the other times, so that every text it shows,
// free or synced, typed back shows itself; so does the text a typed time leads to.
TEST_F (TypedValues, PerformanceLfoRateTextsReadBackAsShown)
{
    for (const auto* timeUnits : { "free", "synced" })
    {
        if (juce::String (timeUnits) == "synced")
            syncTheTimeUnits();

        const auto mismatches = shownTextsReadAsAnotherValue ("PPC LFO Rate", 1001);
        EXPECT_TRUE (mismatches.isEmpty()) << "time units " << timeUnits << ": " << mismatches.size() << " of 1001 texts:\n"
                                           << mismatches.joinIntoString ("\n");

        for (const auto* typed : { "9.7812", "9.7812 S", "32.9", "32.9 S", "0.5", "128", "1/3", "3 Beats" })
        {
            const auto shown = typedInto ("PPC LFO Rate", typed);
            EXPECT_EQ (typedInto ("PPC LFO Rate", shown), shown) << "typed \"" << typed << "\", time units " << timeUnits;
        }
    }
}

} // namespace
