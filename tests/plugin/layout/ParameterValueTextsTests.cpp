#include "LayoutTestSupport.h"

#include "parameters/ParameterValueTexts.h"
#include "support/NoteValueTypings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
using vellix::test::LayoutFixture;
namespace texts = ParameterValueTexts;

class ParameterValueTextsTest : public ::testing::Test, protected LayoutFixture
{
protected:
    /** What a row expects where its text names no value: the value stays as it was. */
    static constexpr auto unchanged = std::numeric_limits<float>::lowest();

    /** Types `typed` into `id` through the host's reader, with every time unit synced or free
        at `tempo`, from a value away from both ends and from every default. */
    void expectTypedLandsOn (double tempo, bool synced, const char* id, const char* typed, float plain)
    {
        for (const auto* sync : { "PPCSync", "LFOSync", "XModSync", "DelaySync" })
            setPlain (sync, synced ? 1.0f : 0.0f);

        for (auto* unit : { &performanceUnit, &lfoUnit, &xmodUnit, &delayUnit })
        {
            unit->set_tempo (tempo);
            unit->set_is_synced (synced);
        }

        auto& p = parameter (id);
        p.setValueNotifyingHost (0.6f);
        const auto before = p.convertFrom0to1 (p.getValue());
        const auto expected = plain == unchanged ? before : plain;

        EXPECT_NEAR (valueOf (id, typed), expected, 1.0e-4f * juce::jmax (1.0f, std::abs (expected)))
            << id << " typed \"" << typed << "\" at " << tempo << " BPM" << (synced ? " synced" : " free");
    }
};

/** A text typed into a parameter with the time units synced or free, and the plain value it
    must land on (ParameterValueTextsTest::unchanged where it names none). */
struct TypedRow
{
    bool synced;
    const char* id;
    const char* typed;
    float plain;
};

struct TextRow
{
    const char* id;
    float value;
    const char* text;
};

//==============================================================================
TEST_F (ParameterValueTextsTest, NameTablesThroughTheHostParameters)
{
    const TextRow rows[] = {
        { "KeyboardMode", 0, "Mono" },
        { "KeyboardMode", 1, "Legato" },
        { "KeyboardMode", 2, "Duo" },
        { "KeyboardMode", 3, "Poly" },
        { "NoiseType", 0, "Pink" },
        { "NoiseType", 1, "White" },
        { "PPCSync", 0, "Off" },
        { "PPCSync", 1, "On" },
        { "LFOSync", 1, "On" },
        { "LFORetrigger", 0, "Off" },
        { "DelayTimeSync", 1, "On" },
        { "DelayState", 0, "Off" },
        { "DelaySync", 1, "On" },
        { "XModSync", 0, "Off" },
        { "VCFModSrc", 0, "Keyboard" },
        { "VCFModSrc", 1, "S/H" },
        { "VCFLfoModSource", 0, "LFO Sine" },
        { "VCFLfoModSource", 1, "S/H" },
        { "VCFEnvModSource", 0, "AR" },
        { "VCFEnvModSource", 1, "ADSR" },
        { "ADSRRepeat", 0, "Auto" },
        { "ADSRRepeat", 1, "Off" },
        { "ADSRRepeat", 2, "Keyboard Repeat" },
        { "DelayPPMode", 0, "Normal" },
        { "DelayPPMode", 1, "Crossover" },
        { "PanMode", 0, "Spread" },
        { "PanMode", 1, "Random" },
        { "SequencerRate", 0, "2/4" },
        { "SequencerRate", 1, "2/4t" },
        { "SequencerRate", 2, "1/4." },
        { "SequencerRate", 5, "1/8." },
        { "SequencerRate", 10, "1/16t" },
        { "SequencerRate", 12, "1/48" },
        { "SequencerRate", 13, "1/64" },
        { "BaseNote", 0, "C" },
        { "BaseNote", 1, "C#" },
        { "BaseNote", 6, "F#" },
        { "BaseNote", 11, "B" },
        { "Scale", 0, "Major" },
        { "Scale", 1, "Natural Minor" },
        { "Scale", 2, "Harmonic Minor" },
        { "Scale", 3, "Melodic Minor" },
        { "SeqArpMode", 0, "Seq" },
        { "SeqArpMode", 1, "Off" },
        { "SeqArpMode", 2, "Arp" },
        { "OctaveRange", 0, "C4 - C5" },
        { "OctaveRange", 1, "C3 - C5" },
        { "OctaveRange", 2, "C3 - C6" },
        { "OctaveRange", 3, "C2 - C6" },
        // Switches without a table of their own keep the kind's texts.
        { "Unison", 1, "On" },
        { "ReverbState", 0, "Off" },
        { "Record", 0, "Off" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (textOf (row.id, row.value), row.text) << row.id << " " << row.value;
}

TEST (ParameterValueTexts, ValuesOutsideANameTableGiveTheCatchAllOrNothing)
{
    // Negative values count as huge ones, so they never index a table.
    EXPECT_EQ (texts::keyboardModeText (-1), "Poly");
    EXPECT_EQ (texts::keyboardModeText (4), "Poly");
    EXPECT_EQ (texts::adsrRepeatText (-1), "Auto");
    EXPECT_EQ (texts::adsrRepeatText (3), "Auto");

    for (const auto value : { -1, 14, 1000 })
        EXPECT_EQ (texts::sequencerRateText (value), "") << value;

    for (const auto value : { -1, 12 })
        EXPECT_EQ (texts::noteNameText (value), "") << value;

    for (const auto value : { -1, 4 })
    {
        EXPECT_EQ (texts::scaleText (value), "") << value;
        EXPECT_EQ (texts::octaveRangeText (value), "") << value;
        EXPECT_EQ (texts::sequencerNoteOrderText (value, 1), "") << value;
        EXPECT_EQ (texts::sequencerNoteOrderText (value, 2), "") << value;
    }

    for (const auto value : { -1, 3 })
        EXPECT_EQ (texts::sequencerModeText (value), "") << value;

    for (const auto value : { -1, 49 })
        EXPECT_EQ (texts::randomiseKeyText (value), "") << value;
}

TEST_F (ParameterValueTextsTest, RandomiseKeyNamesBlocksOfTwelveKeys)
{
    // Each scale covers twelve keys rooted on C .. B, as the sequencer reads them.
    const TextRow rows[] = {
        { "SequencerRandomiseKey", 0, "Off" },
        { "SequencerRandomiseKey", 1, "C Major" },
        { "SequencerRandomiseKey", 2, "C# Major" },
        { "SequencerRandomiseKey", 12, "B Major" },
        { "SequencerRandomiseKey", 13, "C Harmonic Minor" },
        { "SequencerRandomiseKey", 14, "C# Harmonic Minor" },
        { "SequencerRandomiseKey", 24, "B Harmonic Minor" },
        { "SequencerRandomiseKey", 25, "C Melodic Minor" },
        { "SequencerRandomiseKey", 36, "B Melodic Minor" },
        { "SequencerRandomiseKey", 37, "C Natural Minor" },
        { "SequencerRandomiseKey", 38, "C# Natural Minor" },
        { "SequencerRandomiseKey", 48, "B Natural Minor" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (textOf (row.id, row.value), row.text) << row.value;
}

TEST_F (ParameterValueTextsTest, NoteOrderNamesFollowTheSequencersLastNonZeroMode)
{
    const char* const sequence[] = { "Forwards", "Backwards", "Forwards/Backwards", "Random" };
    const char* const arpeggio[] = { "Up", "Down", "Up/Down", "Random" };

    for (int order = 0; order < 4; ++order)
    {
        lastNonZeroSequencerMode = 1;
        EXPECT_EQ (textOf ("SequencerNoteOrder", (float) order), sequence[order]);

        lastNonZeroSequencerMode = 2;
        EXPECT_EQ (textOf ("SequencerNoteOrder", (float) order), arpeggio[order]);
    }

    // No sequencer to ask yet: its mode starts as 1.
    LayoutFixture unbound;
    auto layout = VellixParameterLayout::create ({ unbound.performanceUnit, unbound.lfoUnit, unbound.xmodUnit, unbound.delayUnit, {} });
    vellix::test::HostProcessor host (std::move (layout));
    auto* order = host.state.getParameter ("SequencerNoteOrder");
    EXPECT_EQ (order->getText (order->convertTo0to1 (2.0f), 0), "Forwards/Backwards");
}

//==============================================================================
TEST_F (ParameterValueTextsTest, GlideAndPredelayShowSeconds)
{
    EXPECT_EQ (textOf ("Portamento", 0.4f), "0.4S");
    EXPECT_EQ (textOf ("Portamento", 0.0f), "0S");
    EXPECT_EQ (textOf ("Portamento", 3.0f), "3S");
    EXPECT_EQ (textOf ("ReverbPredelay", 0.12345f), "0.123 S");
    EXPECT_EQ (textOf ("ReverbPredelay", 0.5f), "0.5 S");
    EXPECT_EQ (textOf ("ReverbPredelay", 0.0f), "0 S");
}

TEST_F (ParameterValueTextsTest, LfoFrequencyShowsHertzOrBeatsAtAFixedTempo)
{
    EXPECT_EQ (textOf ("LFOFreq", 0.5f), "0.5Hz");
    EXPECT_EQ (textOf ("LFOFreq", 0.2f), "0.2Hz");

    setPlain ("LFOSync", 1.0f);
    lfoUnit.set_is_synced (true);
    lfoUnit.set_tempo (93.0);

    // Two beats per period at 120 BPM, whatever the host tempo.
    EXPECT_EQ (textOf ("LFOFreq", 0.5f), "4 Beats");
    EXPECT_EQ (textOf ("LFOFreq", 8.0f), "1/4 Beats");
    EXPECT_EQ (textOf ("LFOFreq", 2.0f), "1 Beats");

    setPlain ("LFOSync", 0.0f);
    EXPECT_EQ (textOf ("LFOFreq", 0.5f), "0.5Hz");
}

TEST_F (ParameterValueTextsTest, PerformanceLfoRateTextsFollowItsSyncSwitch)
{
    // Free: seconds at 120 BPM, with the digits the other times show.
    EXPECT_EQ (textOf ("PPCLfoRate", 1.0f), "0.5 S");
    EXPECT_EQ (textOf ("PPCLfoRate", 4.0f), "2 S");
    EXPECT_NEAR (valueOf ("PPCLfoRate", "1"), 2.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf ("PPCLfoRate", "0.25 s"), 0.5f, 1.0e-4f);

    // Synced: beat fractions, and typed times read at the host tempo.
    performanceUnit.set_tempo (90.0);
    setPlain ("PPCSync", 1.0f);
    EXPECT_EQ (textOf ("PPCLfoRate", 1.0f), "1 Beats");
    EXPECT_EQ (textOf ("PPCLfoRate", 0.25f), "1/4 Beats");
    EXPECT_EQ (textOf ("PPCLfoRate", 1.5f), "1 1/2 Beats");
    EXPECT_NEAR (valueOf ("PPCLfoRate", "1/4"), 0.25f, 1.0e-4f);
    EXPECT_NEAR (valueOf ("PPCLfoRate", "2 s"), 3.0f, 1.0e-4f);

    // The other switches play no part.
    setPlain ("DelaySync", 1.0f);
    setPlain ("XModSync", 1.0f);
    setPlain ("PPCSync", 0.0f);
    EXPECT_EQ (textOf ("PPCLfoRate", 1.0f), "0.5 S");
}

TEST_F (ParameterValueTextsTest, DelayTimeTextsWhileSynced)
{
    setPlain ("DelaySync", 1.0f);

    const TextRow rows[] = {
        { "DelayTimeL", 0.03f, "1/32 Beats" },
        { "DelayTimeL", 0.03125f, "1/32 Beats" },
        { "DelayTimeL", 0.3f, "1/3 Beats" }, // nearer 1/3 than 1/4
        { "DelayTimeR", 0.26f, "1/4 Beats" },
        { "DelayTimeR", 0.1875f, "3/16 Beats" },
        { "DelayTimeR", 1.3f, "1 1/2 Beats" },
        { "DelayTimeR", 2.0f, "2 Beats" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (textOf (row.id, row.value), row.text) << row.id << " " << row.value;

    // Exactly halfway between two divisions shows the larger one.
    EXPECT_EQ (texts::delayTimeText (0.875f, true, delayUnit), "1 Beats");
    EXPECT_EQ (texts::delayTimeText (1.25f, true, delayUnit), "1 1/2 Beats");
    EXPECT_EQ (texts::delayTimeText (1.75f, true, delayUnit), "2 Beats");

    // Typed beat fractions and times, at the delay time unit's tempo.
    delayUnit.set_is_synced (true);
    delayUnit.set_tempo (60.0);
    EXPECT_NEAR (valueOf ("DelayTimeL", "1/4"), 0.25f, 1.0e-4f);
    EXPECT_NEAR (valueOf ("DelayTimeL", "1 1/2"), 1.5f, 1.0e-4f);
    EXPECT_NEAR (valueOf ("DelayTimeR", "500ms"), 0.5f, 1.0e-4f);
}

TEST_F (ParameterValueTextsTest, DelayTimeTextsWhileFree)
{
    const TextRow rows[] = {
        { "DelayTimeL", 0.03125f, "0.0156 S" }, // 0.015625 s to four decimals
        { "DelayTimeL", 1.0f, "0.5 S" },
        { "DelayTimeR", 2.0f, "1 S" },
        { "DelayTimeR", 0.3f, "0.15 S" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (textOf (row.id, row.value), row.text) << row.id << " " << row.value;

    EXPECT_NEAR (valueOf ("DelayTimeL", "0.25"), 0.5f, 1.0e-4f);
    EXPECT_NEAR (valueOf ("DelayTimeL", "5"), 2.0f, 1.0e-6f); // 10 beats, limited
}

//==============================================================================
// Numbers as musicians type them: "k" and "kHz" are thousands, a comma between digits is the
// decimal point, and a period typed into a frequency is read as its frequency.
TEST_F (ParameterValueTextsTest, TypedNumbersReadAsMusiciansWriteThem)
{
    struct Row
    {
        const char* id;
        const char* typed;
        float plain;
    };

    const Row rows[] = {
        { "VCFFreq", "1.4k", 1400.0f },
        { "VCFFreq", "2k", 2000.0f },
        { "VCFFreq", "16 kHz", 16000.0f },
        { "VCFFreq", "1,4 KHZ", 1400.0f },
        { "VCFFreq", "440 Hz", 440.0f },
        { "VCFFreq", "440", 440.0f },
        { "VCFFreq", "2ms", 500.0f },
        { "LFOFreq", "250ms", 4.0f },
        { "LFOFreq", "0.5 s", 2.0f },
        { "LFOFreq", "10 s", 0.2f }, // 0.1 Hz, limited
        { "LFOFreq", "2,5Hz", 2.5f },
        { "LFOFreq", "0.5Hz", 0.5f },
        { "OutputAmp", "-6,5 dB", 0.47315126f },
        { "OutputAmp", "-6.5 dB", 0.47315126f },
        { "ADSRAttack", "0,25 s", 0.25f },
        { "ADSRAttack", "0,25", 0.25f },
        { "Portamento", "0,4S", 0.4f },
        { "ReverbPredelay", "0,12 s", 0.12f },
        { "Vintage", "12,5 %", 0.125f },
        { "DelayTimeL", "0,25", 0.5f }, // seconds at 120 BPM while free
        { "VCFFreqEnvAttack", "0,25 s", 0.5f },
    };

    for (const auto& row : rows)
        EXPECT_NEAR (valueOf (row.id, row.typed), row.plain, 1.0e-4f * juce::jmax (1.0f, row.plain)) << row.id << " typed \"" << row.typed << "\"";
}

TEST_F (ParameterValueTextsTest, MusicalValuesReadAsWritten)
{
    const std::pair<const char*, const char*> typings[] = {
        { "1/2", "2/4" },
        { "4/8", "2/4" },
        { "1/4 t", "1/4t" },
        { "1/8 T", "1/8t" },
        { "2/4T", "2/4t" },
        { " 1 / 16 . ", "1/16." },
        { "1/24", "1/16t" }, // the length of a sixteenth triplet
        { "1/4", "1/4" },
        { "3", "1/4" }, // a bare number is still the rate's position
    };

    for (const auto& [typed, shown] : typings)
        EXPECT_EQ (textOf ("SequencerRate", valueOf ("SequencerRate", typed)), shown) << "typed \"" << typed << "\"";
}

// A text that names no value leaves every kind of parameter as it is, free or synced: the
// host and the value pop-up hand the reading back as the new value.
TEST_F (ParameterValueTextsTest, TextsNamingNoValueLeaveTheValueAsItIs)
{
    const char* const ids[] = { "VCFFreq", "LFOFreq", "OutputAmp", "Vintage", "Portamento", "ReverbPredelay", "ADSRAttack",
                                "PPCLfoRate", "DelayTimeL", "VCFFreqLfoRate", "VCFFreqEnvAttack", "VCFFreqLfoResync", "ReverbMix",
                                "KeyboardMode", "Polyphony", "SequencerRate", "SequencerRandomiseUpperLimit", "VCFFreqLfoShape",
                                "Unison", "NoiseType" };

    const juce::StringArray typings { "", "   ", "abc", "info", "-info dB", "Infinite", "nano", "k", "kHz", "ms", "dB",
                                      "%", "-", ".", "/", "Beats", "x1" };

    // Musical values of no rate's length, or not musical values at all.
    const juce::StringArray noRates { "1/128", "1/3 x", "1/0", "1/2.5" };

    for (const auto synced : { false, true })
    {
        for (const auto* sync : { "PPCSync", "LFOSync", "XModSync", "DelaySync" })
            setPlain (sync, synced ? 1.0f : 0.0f);

        for (auto* unit : { &performanceUnit, &lfoUnit, &xmodUnit, &delayUnit })
            unit->set_is_synced (synced);

        for (const auto* id : ids)
        {
            auto& p = parameter (id);
            p.setValueNotifyingHost (0.6f); // away from both ends and from every default
            const auto before = p.getValue();

            auto texts = typings;

            if (juce::String (id) == "SequencerRate")
                texts.addArray (noRates);

            for (const auto& typed : texts)
                EXPECT_EQ (p.getValueForText (typed), before) << id << " typed \"" << typed << "\"" << (synced ? " synced" : " free");
        }
    }
}

// A text lands on exactly the value it names, in any unit or musical form the parameter can
// mean, or on the nearest end of the range; a text whose value could only be read from a part
// of it leaves the value as it is.
TEST_F (ParameterValueTextsTest, TextsLandOnExactlyTheValueTheyName)
{
    const TypedRow rows[] = {
        { false, "SequencerRate", "8th", 6.0f }, // 1/8
        { false, "SequencerRate", "16th", 9.0f }, // 1/16
        { false, "SequencerRate", "8th T", 7.0f }, // 1/8t
        { false, "SequencerRate", "16th.", 8.0f }, // 1/16.
        { true, "DelayTimeL", "1/4T", 2.0f / 3.0f }, // a quarter triplet
        { true, "DelayTimeL", "1/4.", 1.5f }, // a dotted quarter
        { true, "DelayTimeL", "1/8 beats", 1.0f / 8.0f },
        { false, "DelayTimeL", "1/4", 1.0f }, // while free a quarter note, 0.5 s at 120 BPM
        { false, "PPCLfoRate", "2 Hz", 1.0f }, // a period of half a second at 120 BPM
        { true, "PPCLfoRate", "2 Hz", 1.0f },
        { false, "VCFFreqLfoRate", "2 Hz", 1.0f },
        { true, "VCFFreqLfoRate", "0.5 Hz", 4.0f },
        { false, "LFOFreq", "1/4", 2.0f }, // a quarter note at 120 BPM
        { false, "LFOFreq", "2 s", 0.5f },
        { false, "ReverbDecay", "25%", 0.25f },
        { false, "ReverbMix", "25 %", 0.25f },
        { false, "ReverbDamping", "-50%", -0.5f },
        { false, "VCFFreq", "1k4", 1400.0f },
        { false, "VCFFreq", "1k4 Hz", 1400.0f },
        { false, "VCFFreq", "100 kHz", 16000.0f }, // the nearest end
        { false, "Portamento", "1 min", 3.0f },
        { false, "Portamento", "90 msec", 0.09f },
        { false, "ADSRAttack", "1 min", 20.0f },
        { false, "ADSRAttack", "0.5 seconds", 0.5f },
        { false, "VCFFreqEnvAttack", "1 min", 120.0f }, // beats at 120 BPM
        { false, "VCFFreqEnvAttack", "3 min", 256.0f }, // the nearest end
        { false, "BaseNote", "Db", 1.0f },
        { false, "BaseNote", "bb", 10.0f },
        { false, "BaseNote", "Cb", 11.0f },
        { false, "BaseNote", "E#", 5.0f },
        { false, "SequencerRandomiseKey", "Db Major", 2.0f },
        { false, "SequencerRandomiseKey", "eb natural minor", 40.0f },
        { false, "SequencerRandomiseKey", "Gb  Harmonic Minor", 19.0f },
        { false, "Step1Note", "Cb4", 59.0f },
        { false, "Polyphony", "4", 4.0f },

        { false, "Portamento", "1/", unchanged },
        { false, "Portamento", "250 Hz", unchanged }, // a glide is no period
        { false, "ADSRAttack", "2 Hz", unchanged },
        { false, "ReverbMix", "4x4", unchanged },
        { false, "ReverbMix", "0, 25", unchanged },
        { false, "VCFFreq", "25%", unchanged },
        { false, "VCFFreq", "1/4", unchanged },
        { false, "VCFFreq", "2 beats", unchanged },
        { false, "Vintage", "50 dB", unchanged },
        { false, "OutputAmp", "-6 dBx", unchanged },
        { false, "Polyphony", "4 voices", unchanged },
        { false, "Polyphony", "1/4", unchanged },
        { false, "SequencerRate", "3rd", 1.0f }, // a third of a whole: 2/4t
        { false, "SequencerRate", "5th", unchanged }, // no rate a fifth long
        { false, "SequencerRate", "8 beats", unchanged },
        { false, "SequencerRate", "2.5", unchanged },
        { false, "Step1Note", "60abc", unchanged },
        { false, "Step1Note", "C4x", unchanged },
        { false, "BaseNote", "H", unchanged },
        { false, "SequencerRandomiseKey", "Db Dorian", unchanged },
        { true, "DelayTimeL", "1/4 x", unchanged },
        { true, "DelayTimeL", "1 min 2", unchanged },
        { false, "Unison", "2abc", unchanged },
    };

    for (const auto& row : rows)
        expectTypedLandsOn (120.0, row.synced, row.id, row.typed, row.plain);
}

//==============================================================================
// A comma followed by three digits groups thousands; any other comma between digits is the
// decimal point. A number that could be either never lands on an end of the range unless both
// readings do.
TEST_F (ParameterValueTextsTest, TypedThousandsLandOnTheValueTheyName)
{
    const TypedRow rows[] = {
        { false, "VCFFreq", "1,000 Hz", 1000.0f },
        { false, "VCFFreq", "12,000", 12000.0f },
        { false, "VCFFreq", "12,000.5 Hz", 12000.5f },
        { false, "VCFFreq", "1,000,000", 16000.0f }, // grouped beyond doubt: the end it names
        { false, "VCFFreq", "2,5 kHz", 2500.0f },
        { false, "VCFFreq", "2,500 Hz", 2500.0f },
        { false, "LFOFreq", "2,9", 2.9f },
        { false, "OutputAmp", "-6,5 dB", 0.47315126f },
        { false, "ADSRAttack", "1,000 ms", 1.0f },
        { false, "ADSRAttack", "0,25 s", 0.25f },
        { false, "ADSRAttack", "0,250 s", 0.25f }, // no thousands start with 0
        { false, "ADSRAttack", "1,5000", 1.5f },
        { false, "Portamento", "1,000 ms", 1.0f },
        { false, "Portamento", "3,000 ms", 3.0f }, // on the end, not beyond it
        { false, "ReverbPredelay", "1,000 ms", 1.0f },
        { false, "ReverbPredelay", "1,500", 1.0f }, // 1500 s or 1.5 s: the end either way
        { false, "DelayTimeL", "1,000 ms", 2.0f }, // beats at 120 BPM
        { true, "DelayTimeL", "1,000 ms", 2.0f },
        { false, "VCFFreqEnvAttack", "1,000 ms", 2.0f },
        { true, "PPCLfoRate", "1,000 ms", 2.0f },

        // Either way, and only the thousands would land on an end.
        { false, "Portamento", "2,500", unchanged },
        { false, "VCFFreq", "20,000", unchanged },
        { false, "Step1Velocity", "1,000", unchanged },
        { false, "VCFFreq", "1,5,3", unchanged },
        { false, "VCFFreq", "1,000,5", unchanged },
    };

    for (const auto& row : rows)
        expectTypedLandsOn (120.0, row.synced, row.id, row.typed, row.plain);
}

// A note-length word names the same note on every control that has a musical reading: its
// beats where the control counts beats, and where it counts seconds or Hz the note as long as
// at the host's tempo. A bare fraction keeps its meaning where the control shows fractions of
// beats; a control without a musical reading finds no value in either.
TEST_F (ParameterValueTextsTest, ANoteLengthIsTheSameNoteOnEveryControl)
{
    struct Row
    {
        double tempo;
        bool synced;
        const char* id;
        const char* typed;
        float plain;
    };

    const Row rows[] = {
        { 120.0, true, "DelayTimeL", "8th", 0.5f }, // beats
        { 120.0, true, "DelayTimeL", "16th", 0.25f },
        { 120.0, true, "DelayTimeL", "32nd", 0.125f },
        { 120.0, true, "DelayTimeL", "8th T", 1.0f / 3.0f },
        { 120.0, true, "DelayTimeL", "8th.", 0.75f },
        { 120.0, true, "DelayTimeL", "4th", 1.0f },
        { 120.0, true, "DelayTimeL", "1/8", 0.125f }, // a fraction of a beat, as shown
        { 100.0, true, "DelayTimeL", "8th", 0.5f },
        { 120.0, false, "DelayTimeL", "8th", 0.5f }, // 0.25 s
        { 100.0, false, "DelayTimeL", "8th", 0.6f }, // 0.3 s, in beats of the free 120 BPM
        { 120.0, true, "PPCLfoRate", "8th", 0.5f },
        { 100.0, false, "PPCLfoRate", "8th", 0.6f },
        { 120.0, true, "VCFFreqLfoRate", "16th", 0.25f },
        { 120.0, false, "VCFFreqLfoRate", "8th", 0.5f },
        { 120.0, true, "VCFFreqEnvAttack", "8th", 0.5f },
        { 120.0, false, "VCFFreqLfoFadeIn", "8th", 0.5f },
        { 120.0, false, "ADSRAttack", "8th", 0.25f }, // seconds
        { 100.0, false, "ADSRRelease", "8th", 0.3f },
        { 100.0, true, "ADSRDecay", "16th", 0.15f },
        { 120.0, false, "Portamento", "8th", 0.25f },
        { 120.0, false, "ReverbPredelay", "16th", 0.125f },
        { 120.0, false, "LFOFreq", "8th", 4.0f }, // Hz
        { 100.0, false, "LFOFreq", "8th", 1.0f / 0.3f },
        { 100.0, true, "LFOFreq", "8th", 4.0f }, // a period of half a beat at the readout's 120 BPM
        { 120.0, true, "LFOFreq", "1/8", 16.0f }, // a period of an eighth of a beat, as shown
        { 120.0, false, "SequencerRate", "8th", 6.0f }, // 1/8
        { 100.0, true, "SequencerRate", "16th T", 10.0f }, // 1/16t

        { 120.0, true, "DelayTimeL", "8th ms", unchanged },
        { 120.0, false, "ADSRAttack", "1/8", 0.25f }, // in seconds a fraction is a note too
        { 120.0, false, "VCFFreq", "8th", unchanged },
        { 120.0, false, "OutputAmp", "8th", unchanged },
        { 120.0, false, "ReverbMix", "16th", unchanged },
        { 120.0, false, "Vintage", "8th", unchanged },
        { 120.0, false, "VCFFreqEnvAmp", "8th", unchanged },
        { 120.0, false, "Step1Velocity", "8th", unchanged },
        { 120.0, false, "Polyphony", "4th", unchanged },
        { 120.0, false, "Unison", "8th", unchanged },
    };

    for (const auto& row : rows)
        expectTypedLandsOn (row.tempo, row.synced, row.id, row.typed, row.plain);
}

// Note values typed as fractions, whole numbers or ordinals, marked triplet or dotted, and
// beats, times and frequencies where the control counts another unit, at the host's tempo; the
// value pop-up and the built VST3 read the same rows alike.
TEST_F (ParameterValueTextsTest, NoteValuesLandOnTheNoteTheyName)
{
    auto rows = vellix::test::noteValueTypings();
    const auto& hostOnly = vellix::test::hostOnlyTypings();
    rows.insert (rows.end(), hostOnly.begin(), hostOnly.end());

    for (const auto& row : rows)
    {
        expectTypedLandsOn (row.tempo, row.synced, row.id, row.typed, row.plain.value_or (unchanged));

        if (row.plain)
        {
            EXPECT_EQ (textOf (row.id, *row.plain), juce::String (row.shown)) << row.id << " at " << *row.plain << (row.synced ? " synced" : " free");
        }
    }
}

//==============================================================================
// Whatever is typed, a time reading gives a number inside the parameter's range.
TEST_F (ParameterValueTextsTest, TypedTimesNeverLeaveTheRange)
{
    struct Target
    {
        const char* id;
        float lowest, highest;
    };

    const Target targets[] = { { "PPCLfoRate", 0.0156550016f, 256.0f }, { "DelayTimeL", 0.03125f, 2.0f }, { "DelayTimeR", 0.03125f, 2.0f } };

    const char* const inputs[] = { "", " ", "abc", "-1", "-0.5 s", "nan", "NaN", "-nan", "inf", "-inf", "1e400", "-1e400",
                                   "1/0", "0/0", "1e-30", "0", "ms", "/", "999999999999", "1 1/", "\xff\xfe" };

    for (const auto synced : { false, true })
    {
        performanceUnit.set_is_synced (synced);
        delayUnit.set_is_synced (synced);

        for (const auto& target : targets)
        {
            for (const auto* input : inputs)
            {
                SCOPED_TRACE (std::string (target.id) + " \"" + input + "\" synced " + (synced ? "yes" : "no"));
                auto& p = parameter (target.id);

                const auto normalised = p.getValueForText (juce::String::fromUTF8 (input));
                EXPECT_TRUE (std::isfinite (normalised));
                EXPECT_GE (normalised, 0.0f);
                EXPECT_LE (normalised, 1.0f);

                const auto& unit = juce::String (target.id).startsWith ("PPC") ? performanceUnit : delayUnit;
                // A text without a number names no value (NaN); every other reading lies in the range.
                const auto beats = texts::timeInBeatsFromText (juce::String::fromUTF8 (input), unit, target.lowest, target.highest);

                if (! std::isnan (beats))
                {
                    EXPECT_TRUE (std::isfinite (beats));
                    EXPECT_GE (beats, target.lowest);
                    EXPECT_LE (beats, target.highest);
                }
            }
        }
    }
}

/** Switches the process to a German locale, with its decimal comma, built into `folder` when
    the system has none installed (glibc then finds it through LOCPATH). */
bool switchToDecimalCommaLocale (const juce::File& folder)
{
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
    {
        juce::ChildProcess localedef;

        if (! localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                                   folder.getChildFile ("de_DE.UTF-8").getFullPathName() }))
            return false;

        localedef.waitForProcessToFinish (120000);
        setenv ("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);

        if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
            return false;
    }

    return std::string (std::localeconv()->decimal_point) == ",";
}

TEST_F (ParameterValueTextsTest, ADecimalCommaLocaleChangesNoTextAndNoReading)
{
    // Hosts may switch the whole process to the user's locale; the texts stay as they are.
    const auto readEverything = [this]
    {
        std::vector<std::pair<juce::String, float>> result;

        for (const auto synced : { false, true })
        {
            for (auto* unit : { &performanceUnit, &lfoUnit, &xmodUnit, &delayUnit })
                unit->set_is_synced (synced);

            for (auto* p : host->getParameters())
                for (const auto v : { 0.0f, 0.013f, 0.37f, 0.5f, 0.81f, 1.0f })
                {
                    const auto text = p->getText (v, 0);
                    result.emplace_back (text, p->getValueForText (text));
                }

            for (const auto* typed : { "0.25", "1.5 s", "0.75 Beats", "3/4" })
                for (const auto* id : { "PPCLfoRate", "LFOFreq", "DelayTimeL", "VCFFreqLfoRate", "VCFFreqEnvAttack" })
                    result.emplace_back (typed, parameter (id).getValueForText (typed));
        }

        return result;
    };

    const auto inC = readEverything();

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("locales");
    folder.createDirectory();
    const auto switched = switchToDecimalCommaLocale (folder);
    const auto inGerman = switched ? readEverything() : decltype (inC) {};
    std::setlocale (LC_ALL, "C");
    unsetenv ("LOCPATH");

    ASSERT_TRUE (switched) << "no German locale could be made (Debian package \"locales\")";
    ASSERT_EQ (inGerman.size(), inC.size());

    for (size_t i = 0; i < inC.size(); ++i)
    {
        EXPECT_EQ (inGerman[i].first, inC[i].first) << i;
        EXPECT_EQ (inGerman[i].second, inC[i].second) << inC[i].first;
    }
}

TEST (ParameterValueTexts, TypedTimesReadInTheirUnitOrNameNoValue)
{
    zandrel::ohm::mppi::TimeUnit unit;

    struct Row
    {
        bool synced;
        const char* text;
        float beats;
    };

    const Row rows[] = {
        { false, "abc", std::nanf ("") }, // no number at all: no value
        { false, "-1", 0.03125f }, // negative seconds are no time
        { false, "0.1", 0.2f }, // seconds at 120 BPM
        { false, "250ms", 0.5f }, // the typed unit counts while free too
        { false, "inf", std::nanf ("") }, // the parameter itself takes the words of infinity
        { true, "abc", std::nanf ("") },
        { true, "1.5", 1.5f }, // beats
        { true, "0.5 s", 1.0f },
    };

    for (const auto& row : rows)
    {
        unit.set_is_synced (row.synced);
        const auto beats = texts::timeInBeatsFromText (row.text, unit, 0.03125f, 2.0f);

        if (std::isnan (row.beats))
            EXPECT_TRUE (std::isnan (beats)) << row.text << (row.synced ? " synced" : " free") << " reads " << beats;
        else
            EXPECT_NEAR (beats, row.beats, 1.0e-5f) << row.text << (row.synced ? " synced" : " free");
    }
}
} // namespace
