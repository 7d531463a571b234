/*
 * Tests how the generic and product generators build a modulatable parameter's family: a base
 * parameter followed by fourteen sub-parameters with fixed suffixes, names, types, ranges and
 * defaults. The genericRows table is the reference that expectSubParameters checks a family
 * against. Only the shape's upper end is passed in, since the product generator changes just that
 * one thing. Further tests cover how the host sees consecutive families, the base's identifier
 * lists, and the formatting and reading of text that depend on a TimeUnit's synced state and
 * tempo.
 */
#include "XModTestSupport.h"

#include "parameters/ModulatorParameterFloat.h"
#include "parameters/ModulatorParameterInt.h"
#include "parameters/ScalingFunctions.h"
#include "parameters/XModParameterIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Generator = zandrel::XModProcessorParameterGenerator;
using vellix::test::XModHostProcessor;

// One expected sub-parameter: its suffix, the name that follows the base name, whether it must be
// the integer type, and its range and default. It also holds one normalised point together with
// that point's plain value.
struct SubParameterRow
{
    const char* suffix;
    const char* modulatorName;
    bool isInteger;
    float start, end, defaultValue;
    float probeNormalised, probePlain; // one point of the range's mapping
};

// The family of a modulatable parameter, after the base, as the generic generator makes it.
const SubParameterRow genericRows[] = {
    { "LfoRate", "LFO Rate", false, 1.0f / 64.0f, 256.0f, 1.0f, 6.0f / 14.0f, 1.0f },
    { "LfoDepth", "LFO Amount", false, 0.0f, 1.0f, 0.0f, 0.25f, 0.25f },
    { "LfoShape", "LFO Shape", true, 0.0f, 9.0f, 0.0f, 1.0f / 3.0f, 3.0f },
    { "LfoSnH", "LFO Sample Hold", false, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f },
    { "LfoSmooth", "LFO Smoothing", false, 0.0f, 1.0f, 0.0f, 0.75f, 0.75f },
    { "LfoResync", "LFO Resync", false, 0.0f, 1.0f, 0.0f, 0.1f, 0.1f },
    { "LfoFadeIn", "LFO Fade In", false, 0.0f, 256.0f, 0.0f, 0.5f, 256.0f * 63.0f / 4095.0f },
    { "EnvAttack", "Env Attack", false, 0.0f, 256.0f, 0.0f, 0.5f, 256.0f * 255.0f / 65535.0f },
    { "EnvDecay", "Env Decay", false, 0.0f, 256.0f, 0.0f, 1.0f, 256.0f },
    { "EnvSusTime", "Env Slope Time", false, 0.0f, 256.0f, 0.0f, 0.25f, 256.0f * 15.0f / 65535.0f },
    { "EnvSusLvl", "Env Slope Start", false, -1.0f, 1.0f, 0.0f, 0.25f, -0.5f },
    { "EnvRelease", "Env Release", false, 0.0f, 256.0f, 0.0f, 0.75f, 256.0f * 4095.0f / 65535.0f },
    { "EnvAmp", "Env Amp", false, -1.0f, 1.0f, 0.0f, 0.25f, -0.5f },
    { "EnvVelo", "Env Velo", false, -1.0f, 1.0f, 0.0f, 0.75f, 0.5f },
};

/** Checks the 14 sub-parameters of a family against the rows; shapeEnd overrides row 3. */
void expectSubParameters (const Generator::ParameterList& family, const juce::String& baseID, const juce::String& baseName, float shapeEnd)
{
    // A family is one base plus the 14 rows; ASSERT stops here so that the indexing below never
    // runs past the family.
    ASSERT_EQ (family.size(), 15u);

    for (size_t i = 0; i < std::size (genericRows); ++i)
    {
        const auto& row = genericRows[i];
        // family[0] is the base, so row i is checked against family[i + 1].
        const auto& parameter = *family[i + 1];
        const auto end = juce::String (row.suffix) == "LfoShape" ? shapeEnd : row.end;
        SCOPED_TRACE (row.suffix);

        EXPECT_EQ (parameter.getParameterID(), baseID + row.suffix);
        // The host name is the base name, a space and the row's modulator name, e.g. Cutoff LFO
        // Rate.
        EXPECT_EQ (parameter.getName (100), baseName + " " + row.modulatorName);
        EXPECT_EQ (parameter.getLabel(), juce::String());

        // Each sub-parameter must carry its base name and its modulator name separately, through
        // the ModulatorParameterBase type.
        const auto* names = dynamic_cast<const zandrel::ModulatorParameterBase*> (&parameter);
        ASSERT_NE (names, nullptr);
        EXPECT_EQ (names->baseName, baseName);
        EXPECT_EQ (names->modulatorName, juce::String (row.modulatorName));

        if (row.isInteger)
        {
            EXPECT_NE (dynamic_cast<const zandrel::ModulatorParameterInt*> (&parameter), nullptr);
        }
        else
        {
            EXPECT_NE (dynamic_cast<const zandrel::ModulatorParameterFloat*> (&parameter), nullptr);
        }

        const auto& range = parameter.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, end);
        EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getDefaultValue()), row.defaultValue, 1.0e-5f);

        // Integer rows are not probed: LfoShape's end differs between generators, and 1/3 maps to
        // 3 only with the generic end of 9.
        if (! row.isInteger)
        {
            // The probes fit the curves: 6/14 of LfoRate's 1/64 … 256 is 1, and the fade-in fits
            // 256 × (4096^n − 1) / 4095. The envelope times fit 256 × (65536^n − 1) / 65535, so n
            // = 0.25 gives 256 × 15 / 65535, and the ±1 rows are linear, e.g. 0.25 → −0.5. The
            // tolerance is relative, with a 1e-6 floor for zero probes.
            EXPECT_NEAR (parameter.convertFrom0to1 (row.probeNormalised), row.probePlain, std::abs (row.probePlain) * 1.0e-5f + 1.0e-6f);
        }
    }
}

//==============================================================================
TEST (XModGenerator, FloatFamilyHasBaseThenFourteenSubParametersWithTheirRangesAndDefaults)
{
    zandrel::ohm::mppi::TimeUnit timeUnit;
    Generator generator ({}, &timeUnit);

    const auto family = generator.createFloat ("DetuneAmount", "Detune Amount",
                                               juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f, "ct", {}, {});

    const auto& base = *family[0];
    EXPECT_EQ (base.getParameterID(), "DetuneAmount");
    EXPECT_EQ (base.getName (100), "Detune Amount");
    EXPECT_EQ (base.getLabel(), "ct");
    EXPECT_FLOAT_EQ (base.convertFrom0to1 (base.getDefaultValue()), 0.25f);
    EXPECT_NE (dynamic_cast<const zandrel::ProcessorParameterFloat*> (&base), nullptr);
    // The plain createFloat gives a ProcessorParameterFloat that is not the tempo-following
    // subtype.
    EXPECT_EQ (dynamic_cast<const zandrel::TimebaseProcessorParameterFloat*> (&base), nullptr);

    expectSubParameters (family, "DetuneAmount", "Detune Amount", 9.0f);
    EXPECT_EQ (family[1]->getName (100), "Detune Amount LFO Rate");
    EXPECT_EQ (family[14]->getName (100), "Detune Amount Env Velo");

    // The base carries the identifier lists the interface reads.
    auto* parameterBase = Generator::getParameterBase (family[0].get());
    ASSERT_NE (parameterBase, nullptr);
    // The lists hold the seven LFO IDs and the seven envelope IDs in suffix order. maxTimeInBeats
    // matches the 256 end of the time rows, and family[1] yields no ParameterBase.
    EXPECT_EQ (parameterBase->lfoParamIDs.joinIntoString (","),
               "DetuneAmountLfoRate,DetuneAmountLfoDepth,DetuneAmountLfoShape,DetuneAmountLfoSnH,"
               "DetuneAmountLfoSmooth,DetuneAmountLfoResync,DetuneAmountLfoFadeIn");
    EXPECT_EQ (parameterBase->adsrParamIDs.joinIntoString (","),
               "DetuneAmountEnvAttack,DetuneAmountEnvDecay,DetuneAmountEnvSusTime,DetuneAmountEnvSusLvl,"
               "DetuneAmountEnvRelease,DetuneAmountEnvAmp,DetuneAmountEnvVelo");
    EXPECT_EQ (parameterBase->maxTimeInBeats, 256);
    EXPECT_EQ (Generator::getParameterBase (family[1].get()), nullptr);
}

TEST (XModGenerator, TimebaseFamiliesKeepTheirBaseTypeAndTheSameSubParameters)
{
    zandrel::ohm::mppi::TimeUnit timeUnit;
    Generator generator ({}, &timeUnit);

    // The delay times: a tempo-following base parameter.
    const auto delay = generator.createTimebaseFloat ("DelayTimeL", "Delay Time L",
                                                      juce::NormalisableRange<float> (1.0f / 32.0f, 2.0f, ScalingFunctions::denormaliseDelayTime,
                                                                                      ScalingFunctions::normaliseDelayTime),
                                                      1.0f / 32.0f, "", {}, {});
    // createTimebaseFloat must give the tempo-following base type while still attaching the
    // identifier-carrying base and the same 14 sub-parameters.
    EXPECT_NE (dynamic_cast<const zandrel::TimebaseProcessorParameterFloat*> (delay[0].get()), nullptr);
    EXPECT_NE (Generator::getParameterBase (delay[0].get()), nullptr);
    expectSubParameters (delay, "DelayTimeL", "Delay Time L", 9.0f);

    // The envelope times in seconds.
    const auto attack = generator.getTimebaseXModParameter ("ADSRAttack", "ADSR Env Attack");
    const auto& base = *attack[0];
    EXPECT_EQ (base.getParameterID(), "ADSRAttack");
    EXPECT_EQ (base.getLabel(), "S");
    EXPECT_FLOAT_EQ (base.getNormalisableRange().start, 0.005f);
    EXPECT_FLOAT_EQ (base.getNormalisableRange().end, 20.0f);
    // The default is the range start, and the midpoint is sqrt (0.005 × 20) ≈ 0.316 s.
    EXPECT_FLOAT_EQ (base.convertFrom0to1 (base.getDefaultValue()), 0.005f);
    EXPECT_FLOAT_EQ (base.convertFrom0to1 (1.0f), 20.0f);
    EXPECT_NEAR (base.convertFrom0to1 (0.5f), std::sqrt (0.005f * 20.0f), 1.0e-5f); // logarithmic
    expectSubParameters (attack, "ADSRAttack", "ADSR Env Attack", 9.0f);
}

TEST (XModGenerator, ProductGeneratorOnlyChangesTheShapeSubParameter)
{
    zandrel::ohm::mppi::TimeUnit timeUnit;
    Generator generic ({}, &timeUnit);
    Vellix_XModProcessorParameterGenerator product ({}, &timeUnit);

    const auto range = juce::NormalisableRange<float> (16.0f, 16000.0f, ScalingFunctions::denormaliseFilterCutoff, ScalingFunctions::normaliseFilterCutoff);
    const auto a = generic.createFloat ("VCFFreq", "Cutoff", range, 16000.0f, "Hz", {}, {});
    const auto b = product.createFloat ("VCFFreq", "Cutoff", range, 16000.0f, "Hz", {}, {});
    ASSERT_EQ (a.size(), b.size());

    for (size_t i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE (a[i]->getParameterID());
        EXPECT_EQ (a[i]->getParameterID(), b[i]->getParameterID());
        EXPECT_EQ (a[i]->getName (100), b[i]->getName (100));
        EXPECT_FLOAT_EQ (a[i]->getDefaultValue(), b[i]->getDefaultValue());
        EXPECT_FLOAT_EQ (a[i]->getNormalisableRange().start, b[i]->getNormalisableRange().start);

        // Index 3 is LfoShape, whose end is 9 from the generic generator and 5 from the product
        // one; every other end, and every default, must match.
        if (i != 3)
        {
            EXPECT_FLOAT_EQ (a[i]->getNormalisableRange().end, b[i]->getNormalisableRange().end);
        }
    }

    expectSubParameters (b, "VCFFreq", "Cutoff", 5.0f);
    EXPECT_NE (dynamic_cast<const zandrel::ModulatorParameterInt*> (b[3].get()), nullptr);
    // Six steps, one for each integer shape 0 … 5.
    EXPECT_EQ (b[3]->getNumSteps(), 6);

    // Made through the virtual createFloat, so the envelope times get the product shape too.
    for (const auto* id : { "ADSRAttack", "ADSRDecay", "ADSRRelease" })
    {
        // getTimebaseXModParameter builds through createFloat, so the product's override reaches
        // these families, and normalised 1 shows the product's last shape.
        const auto family = product.getTimebaseXModParameter (id, "ADSR Env");
        EXPECT_EQ (family[3]->getParameterID(), juce::String (id) + "LfoShape");
        EXPECT_FLOAT_EQ (family[3]->getNormalisableRange().end, 5.0f);
        EXPECT_EQ (family[3]->getText (1.0f, 0), "Random");
    }

    // A list without the family's shape stays as it was.
    auto unrelated = generic.createFloat ("SawAmp", "Saw", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", {}, {});
    const auto* shapeBefore = unrelated[3].get();
    // The ID given does not match this list's shape, so the element at index 3 must remain the
    // same object.
    Vellix_XModProcessorParameterGenerator::setCustomXLfoShapeParam (unrelated, "VCFFreq", "Cutoff");
    EXPECT_EQ (unrelated[3].get(), shapeBefore);
}

TEST (XModGenerator, FamilyIsFifteenConsecutiveHostParametersInOrder)
{
    zandrel::ohm::mppi::TimeUnit timeUnit;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    {
        // Both families go through addFamily in order, so the host sees 15 parameters for NoiseAmp
        // followed by 15 for ADSRAttack.
        Vellix_XModProcessorParameterGenerator generator ({}, &timeUnit);
        vellix::test::addFamily (layout, generator.createFloat ("NoiseAmp", "Noise", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", {}, {}));
        vellix::test::addFamily (layout, generator.getTimebaseXModParameter ("ADSRAttack", "ADSR Env Attack"));
    } // the generator is gone; what it made keeps working

    XModHostProcessor processor (std::move (layout));
    const auto& hostParameters = processor.getParameters();
    ASSERT_EQ (hostParameters.size(), 30);

    const juce::StringArray suffixes { "", "LfoRate", "LfoDepth", "LfoShape", "LfoSnH", "LfoSmooth", "LfoResync", "LfoFadeIn",
                                       "EnvAttack", "EnvDecay", "EnvSusTime", "EnvSusLvl", "EnvRelease", "EnvAmp", "EnvVelo" };

    for (int i = 0; i < 30; ++i)
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[i]);
        ASSERT_NE (ranged, nullptr);
        // i % 15 picks the suffix, which is empty for each base, so host parameter 16 is
        // ADSRAttackLfoRate.
        EXPECT_EQ (ranged->getParameterID(), juce::String (i < 15 ? "NoiseAmp" : "ADSRAttack") + suffixes[i % 15]);
    }

    // With a TimeUnit that was never set, an envelope time of 0 shows in seconds.
    EXPECT_EQ (processor.parameter ("ADSRAttackEnvAttack").getText (0.0f, 0), "0 s");
}

//==============================================================================
struct TimeTextCase
{
    int sync; // -1 never set, 0 free, 1 synced
    // Applied only when sync is 0 or 1.
    double hostTempo;
    float beats;
    const char* text;
};

TEST (XModGenerator, TimeTextFollowsTheTimeUnitsMode)
{
    // Synced shows beats as whole numbers and fractions, e.g. 0.1875 = 3/16. Free converts at 120
    // BPM, 0.5 s a beat, whatever the host tempo: 1.2345 beats is 0.61725 s, shown as 0.62 s, and
    // 6.857 beats is 3.4285 s, shown as 3.43 s. A unit that was never set shows seconds the same
    // way.
    const TimeTextCase cases[] = {
        { 1, 120.0, 1.0f, "1 Beats" },
        { 1, 120.0, 0.25f, "1/4 Beats" },
        { 1, 120.0, 1.5f, "1 1/2 Beats" },
        { 1, 60.0, 0.1875f, "3/16 Beats" },
        // Seconds with the digits a fine move of the fade-in's curve can set there.
        { 0, 120.0, 1.0f, "0.5 s" },
        { 0, 120.0, 1.2345f, "0.62 s" },
        { 0, 120.0, 6.857f, "3.43 s" },
        { 0, 120.0, 4.0f, "2 s" },
        { 0, 120.0, 256.0f, "128 s" },
        { 0, 120.0, 200.0f, "100 s" },
        { 0, 120.0, 0.0f, "0 s" },
        { 0, 60.0, 1.0f, "0.5 s" }, // free: 120 BPM whatever the host plays
        { -1, 120.0, 0.0f, "0 s" },
        { -1, 120.0, 2.0f, "1 s" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // A fresh TimeUnit and generator for each case keep one case's mode from reaching the
        // next.
        zandrel::ohm::mppi::TimeUnit timeUnit;

        // The unset case skips both setters, so it tests the TimeUnit's starting state.
        if (c.sync >= 0)
        {
            timeUnit.set_tempo (c.hostTempo);
            timeUnit.set_is_synced (c.sync == 1);
        }

        Generator generator ({}, &timeUnit);
        const auto family = generator.createFloat ("X", "X", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", {}, {});
        auto* base = Generator::getParameterBase (family[0].get());
        EXPECT_EQ (base->getXModTimebaseParamString (c.beats, 3, family[7]->getNormalisableRange()), c.text); // LfoFadeIn
    }
}

struct TimeReadingCase
{
    bool synced;
    const char* text;
    float beats;
};

TEST (XModGenerator, TimeReadingGivesBeatsLimitedToTheTimeRange)
{
    // Readings are in beats. While free, a bare number counts as seconds, so 2 → 4 beats and 3S →
    // 6. ms and beat units count in either mode, e.g. 500 ms → 1 beat and 250 ms → 0.5. Results
    // clamp to 1/64 … 256, so 0 and negative numbers give 1/64.
    const TimeReadingCase cases[] = {
        { true, "1/4", 0.25f },
        { true, "500ms", 1.0f },
        { true, "0", 1.0f / 64.0f },
        { true, "-1", 1.0f / 64.0f }, // out of range: the nearest end
        { true, "1000", 256.0f },
        { false, "2", 4.0f },
        { false, "1000", 256.0f },
        { false, "250ms", 0.5f }, // a typed unit counts while free-running too
        { false, "3S", 6.0f },
        { false, "no number", std::numeric_limits<float>::quiet_NaN() }, // names no value
        { false, "-3", 1.0f / 64.0f },
        { false, "3 beats", 3.0f },
        { false, "2 Hz", std::numeric_limits<float>::quiet_NaN() }, // only a period reads a frequency
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        zandrel::ohm::mppi::TimeUnit timeUnit;
        timeUnit.set_is_synced (c.synced);

        Generator generator ({}, &timeUnit);
        const auto family = generator.createFloat ("X", "X", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", {}, {});
        auto* base = Generator::getParameterBase (family[0].get());
        const auto read = base->getXModTimebaseValueFromString (c.text);

        // NaN expectations are compared with std::isnan, since NaN never equals itself.
        if (std::isnan (c.beats))
            EXPECT_TRUE (std::isnan (read)) << read;
        else
            EXPECT_NEAR (read, c.beats, 1.0e-6f);
    }

    // Through the host parameter, the reading lands inside the sub-parameter's range.
    zandrel::ohm::mppi::TimeUnit synced;
    synced.set_is_synced (true);
    Generator generator ({}, &synced);
    const auto family = generator.createFloat ("X", "X", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", {}, {});
    // family[1] is LfoRate; the result of getValueForText is converted back to beats to show that
    // it lands in range, with -1 landing at the start, 1/64.
    auto& rate = *family[1];
    EXPECT_NEAR (rate.convertFrom0to1 (rate.getValueForText ("1/4")), 0.25f, 1.0e-5f);
    EXPECT_NEAR (rate.convertFrom0to1 (rate.getValueForText ("-1")), 1.0f / 64.0f, 1.0e-6f);
}

TEST (XModGenerator, PercentageResyncAndShapeTexts)
{
    zandrel::ohm::mppi::TimeUnit timeUnit;
    Generator generator ({}, &timeUnit);
    const auto family = generator.createFloat ("X", "X", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", {}, {});

    using Base = Generator::ParameterBase;
    // 0.005 is 0.5 %, shown without trailing zeros, and -1 gives -100 %.
    EXPECT_EQ (Base::getPercentageString (0.5f), "50 %");
    EXPECT_EQ (Base::getPercentageString (0.123456f), "12.35 %");
    EXPECT_EQ (Base::getPercentageString (-1.0f), "-100 %");
    EXPECT_EQ (Base::getPercentageString (0.005f), "0.5 %");
    // family[2] is LfoDepth, which reads 50 as 0.5 with or without the percent sign.
    EXPECT_FLOAT_EQ (family[2]->convertFrom0to1 (family[2]->getValueForText ("50")), 0.5f);
    EXPECT_FLOAT_EQ (family[2]->convertFrom0to1 (family[2]->getValueForText ("50 %")), 0.5f);
    EXPECT_EQ (family[13]->getText (family[13]->convertTo0to1 (-0.25f), 0), "-25 %"); // EnvAmp

    // family[6] is LfoResync: its top value shows Off instead of 100 %, while 0.99 still shows as
    // a percentage.
    auto& resync = *family[6];
    EXPECT_EQ (resync.getText (1.0f, 0), "Off");
    EXPECT_EQ (resync.getText (0.99f, 0), "99 %");

    auto& shape = *family[3];
    EXPECT_EQ (shape.getText (0.0f, 0), "Sine");
    // Normalised 1 is shape 9 on the generic 0 … 9 range, which carries the last default name.
    EXPECT_EQ (shape.getText (1.0f, 0), "Brown Noise");
    EXPECT_EQ (shape.getText (shape.convertTo0to1 (4.0f), 0), "Cos Up");

    // A custom name list replaces the defaults; values past its end show nothing.
    Generator custom ({ "A", "B", "C" }, &timeUnit);
    const auto customFamily = custom.createFloat ("Y", "Y", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "", {}, {});
    // With three names, plain 1 is B and plain 5 has no name.
    EXPECT_EQ (customFamily[3]->getText (customFamily[3]->convertTo0to1 (1.0f), 0), "B");
    EXPECT_EQ (customFamily[3]->getText (customFamily[3]->convertTo0to1 (5.0f), 0), "");
}

TEST (XModGenerator, ProductShapeTexts)
{
    // Fractions truncate, so 5.9 is Random, and values below 0, from 6 up, or NaN fall back to
    // Sine.
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "Sine" },
        { 1.0f, "Triangle" },
        { 2.0f, "Ramp Up" },
        { 3.0f, "Ramp Down" },
        { 4.0f, "Square" },
        { 5.0f, "Random" },
        { 5.9f, "Random" },
        { 6.0f, "Sine" },
        { -1.0f, "Sine" },
        { std::nanf (""), "Sine" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (Vellix_XModProcessorParameterGenerator::getShapeText (value), text) << value;

    // getXLfoShapeParam builds the product shape parameter on its own, with the family's ID and
    // name pattern.
    const auto shape = Vellix_XModProcessorParameterGenerator::getXLfoShapeParam ("VCFFreq", "Cutoff");
    EXPECT_EQ (shape->getParameterID(), "VCFFreqLfoShape");
    EXPECT_EQ (shape->getName (100), "Cutoff LFO Shape");
    EXPECT_EQ (shape->getText (shape->convertTo0to1 (3.0f), 0), "Ramp Down");
}
} // namespace
