/*
 * Tests a single cross-modulated parameter against an independent model and across its edge cases.
 * OneParameterStage registers one Kortan_XModParameter over a processor holding family "P" and
 * records every delivered value, and block() runs one drain and reports how many values it
 * produced. Host values written with setPlain take effect only in later drains, and getPlain reads
 * back what the host ranges kept. The main test replays note-ons and compares each block with
 * modelValue, a closed-form LFO and envelope calculation. The other tests cover ramping, the
 * change and tick queues, writes from another thread, non-finite results, thresholds, shape tables
 * and seeds.
 */
#include "XModTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
using vellix::test::XModHostProcessor;
using zandrel::XModParameterType;

// Sample rate given to every stage; the per-sample expectations below divide or multiply by it.
constexpr float testSampleRate = 48000.0f;
// Samples per drain; modelValue is sampled at multiples of it.
constexpr int blockSize = 32;

/** A processor with one modulatable parameter "P" (and its 14 sub-parameters). */
std::unique_ptr<XModHostProcessor> makeProcessor (float start, float end, float defaultValue)
{
    zandrel::ohm::mppi::TimeUnit layoutTimeUnit;
    Vellix_XModProcessorParameterGenerator generator ({}, &layoutTimeUnit);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    vellix::test::addFamily (layout, generator.createFloat ("P", "P", juce::NormalisableRange<float> (start, end), defaultValue, "", {}, {}));
    return std::make_unique<XModHostProcessor> (std::move (layout));
}

/** A stage with one cross-modulated parameter that records what it delivers. */
class OneParameterStage : public vellix::test::XModTestStage
{
public:
    // a and b become the modulation scale a / b, which modelValue applies as c.a / c.b; id lets a
    // test register a family other than "P".
    OneParameterStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& tu,
                       XModParameterType type, int a, int b, const juce::String& id = "P")
        : XModTestStage (state, tu, testSampleRate)
        , parameter (tu, a, b, type)
    {
        // Reserved before registration, so the callback's push_back can grow the record without
        // reallocating for up to 65536 values.
        delivered.reserve (1 << 16);
        initialiseXModParameter (
            parameter, [this] (float value)
            { delivered.push_back (value); },
            id, 1);
    }

    /** One block; returns how many values were delivered in it. */
    size_t block()
    {
        // Counts growth rather than size, so callers may clear delivered between blocks.
        const auto before = delivered.size();
        processParameterChangeQueue (blockSize);
        return delivered.size() - before;
    }

    Kortan_XModParameter parameter;
    std::vector<float> delivered;
};

//==============================================================================
/** One scenario of base value, LFO and envelope settings, played from a note-on. */
struct ModelCase
{
    const char* name;
    XModParameterType type;
    // Numerator and denominator of the modulation scale.
    int a, b;
    // Host range, which also clamps every modelled value, and the base value itself.
    float start, end, base;
    // LFO depth; at 0.001 or below the model drops the LFO.
    float depth;
    int shape; // the instrument's shape values: 2 rising saw, 3 falling saw, 4 square
    // Fade-in in beats, where 0 means none, and the resync phase. At 0.99 or more the LFO is
    // free-running and keeps the phase it already has.
    float fadeBeats, resync;
    // Envelope amount, which the model ignores at magnitude 0.01 or less, then velocity
    // sensitivity and note velocity.
    float envAmount, envVelo, velocity;
};

constexpr float rateBeats = 1.0f; // 0.5 s at 120 BPM: 24000 samples per cycle
constexpr float envelopeSectionBeats = 0.125f; // about 3000 samples for attack, decay and slope each
// Level the decay falls to and the slope starts from.
constexpr float sustainLevel = 0.6f;

/** The settings as the host parameters hold them (their ranges round what they are given). */
struct StoredSettings
{
    // Read back with getPlain, so the model uses the values the host ranges kept rather than what
    // each case asked for.
    float rateBeats, depth, fadeBeats, attackBeats, decayBeats, slopeBeats, sustainLevel, envAmount, envVelo;
};

/** Whole samples of a time in beats at 120 BPM, as an envelope section counts them. */
double sectionSamples (float beats)
{
    // Half a second per beat at 120 BPM, rounded through float as the envelope's time is, then
    // truncated: 0.125 beats gives 0.0625 s and 3000 samples.
    return std::trunc ((float) ((double) beats * 0.5) * testSampleRate);
}

/** What the parameter should deliver s samples after the note-on, computed independently of
    the LFO and envelope classes: the shapes and the linear envelope have closed forms. */
double modelValue (const ModelCase& c, const StoredSettings& stored, double phaseAtNoteOn, long s)
{
    // Cycle length in samples, rounded through float the same way: rate 1 beat gives 0.5 s and
    // 24000 samples.
    const double cycle = (double) (float) (stored.rateBeats * 0.5) * testSampleRate;
    // Phase s samples after the note-on, wrapped into [0, 1); e.g. resync 0.5 plus 12000 samples
    // gives 0.
    const auto p = std::fmod (phaseAtNoteOn + (double) s / cycle, 1.0);

    // Closed forms for the three modelled shapes, each in -1..1: rising saw, falling saw, and a
    // square that is high for the first half cycle.
    double shape = 0.0;
    switch (c.shape)
    {
        case 2:
            shape = 2.0 * p - 1.0;
            break;
        case 3:
            shape = 1.0 - 2.0 * p;
            break;
        case 4:
            shape = p < 0.5 ? 1.0 : -1.0;
            break;
        default:
            ADD_FAILURE() << "shape without a model";
            break;
    }

    // The fade gain grows exponentially from 0.001 to 1 over the fade-in, and is 1 at once when
    // the fade is under one sample. For 3000 fade samples, halfway (s = 1500) gives 0.001 *
    // sqrt(1000) ≈ 0.0316.
    const double fadeSamples = stored.fadeBeats * 0.5 * testSampleRate;
    const auto fade = fadeSamples < 1.0 ? 1.0 : std::min (1.0, 0.001 * std::exp (std::log (1000.0) * (double) s / fadeSamples));
    // The LFO counts only above the 0.001 depth threshold.
    const auto lfo = stored.depth > 0.001f ? (double) stored.depth * shape * fade : 0.0;

    const auto attack = sectionSamples (stored.attackBeats);
    const auto decay = sectionSamples (stored.decayBeats);
    const auto slope = sectionSamples (stored.slopeBeats);
    const double sustain = stored.sustainLevel;
    double level = 0.0;

    // Linear attack 0→1, decay 1→sustain, then a slope from sustain down to 0; past the slope the
    // level stays 0. Section ends are inclusive, so at s = attack the level is exactly 1.
    if (s <= attack)
        level = (double) s / attack;
    else if (s <= attack + decay)
        level = 1.0 + (sustain - 1.0) * ((double) s - attack) / decay;
    else if (s <= attack + decay + slope)
        level = sustain - sustain * ((double) s - attack - decay) / slope;

    // Velocity scaling is (velocity - 1) * sensitivity + 1: velocity 2 with sensitivity 1 doubles,
    // velocity 0 with sensitivity 1 gives 0, and velocity 1 leaves the amount as it is for any
    // sensitivity.
    const auto envelope = std::abs (stored.envAmount) > 0.01f ? (double) stored.envAmount * level * ((c.velocity - 1.0) * stored.envVelo + 1.0) : 0.0;
    const auto m = lfo + envelope;

    // With no modulation the base is returned as it stands, without clamping.
    if (m == 0.0)
        return c.base;

    // Combines by type with scale a / b: additive adds m * scale, exponential multiplies by 2^(m *
    // scale), so a = 4, b = 1 is four octaves per unit, and proportional multiplies by 1 + m *
    // scale.
    const auto scale = (double) c.a / (double) c.b;
    double value = 0.0;
    switch (c.type)
    {
        case XModParameterType::Additive:
            value = m * scale + c.base;
            break;
        case XModParameterType::Exponential:
            value = c.base * std::exp2 (m * scale);
            break;
        case XModParameterType::Proportional:
            value = c.base * (m * scale + 1.0);
            break;
    }

    // Clamps to the host range; e.g. additive base 0.7 plus a full-depth saw near its peak of 1
    // gives about 1.7, clamped to 1.
    return juce::jlimit ((double) c.start, (double) c.end, value);
}

TEST (XModParameter, DeliversOneValuePerBlockMatchingTheModel)
{
    using T = XModParameterType;
    const ModelCase cases[] = {
        { "additive saw and envelope", T::Additive, 1, 1, 0.0f, 1.0f, 0.3f, 0.2f, 2, 0.0f, 0.0f, 0.5f, 0.5f, 1.5f },
        { "additive clamps at both ends", T::Additive, 1, 1, 0.0f, 1.0f, 0.7f, 1.0f, 2, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f },
        { "additive half scale, inverted envelope", T::Additive, 1, 2, -1.0f, 1.0f, 0.0f, 0.4f, 3, 0.0f, 0.0f, -0.5f, 0.0f, 1.0f },
        { "exponential, four octaves per unit", T::Exponential, 4, 1, 20.0f, 20000.0f, 1000.0f, 0.25f, 3, 0.0f, 0.0f, -0.5f, 0.0f, 1.0f },
        { "exponential, 100/12", T::Exponential, 100, 12, 20.0f, 20000.0f, 440.0f, 0.1f, 2, 0.0f, 0.0f, 0.3f, 1.0f, 0.5f },
        { "proportional square", T::Proportional, 1, 1, 0.0f, 1.0f, 0.5f, 0.5f, 4, 0.0f, 0.0f, 0.4f, 0.0f, 1.0f },
        { "proportional of base 0 stays 0", T::Proportional, 1, 1, 0.0f, 1.0f, 0.0f, 1.0f, 2, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f },
        { "fade-in over 1/8 beat", T::Additive, 1, 1, -2.0f, 2.0f, 0.0f, 0.8f, 2, 0.125f, 0.0f, 0.0f, 0.0f, 1.0f },
        { "resync at half a cycle", T::Additive, 1, 1, -2.0f, 2.0f, 0.0f, 0.8f, 4, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f },
        { "free-running LFO", T::Additive, 1, 1, -2.0f, 2.0f, 0.0f, 0.8f, 2, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f },
        { "velocity 2 with full sensitivity doubles", T::Additive, 1, 1, -2.0f, 2.0f, 0.0f, 0.0f, 2, 0.0f, 0.0f, 0.5f, 1.0f, 2.0f },
        { "velocity 0 with full sensitivity silences", T::Additive, 1, 1, -2.0f, 2.0f, 0.1f, 0.3f, 2, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f },
        { "velocity 1 ignores sensitivity", T::Additive, 1, 1, -2.0f, 2.0f, 0.0f, 0.0f, 2, 0.0f, 0.0f, 0.5f, -1.0f, 1.0f },
        { "envelope below its threshold", T::Additive, 1, 1, -2.0f, 2.0f, 0.0f, 0.3f, 2, 0.0f, 0.0f, 0.005f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor (c.start, c.end, c.base);
        const std::pair<const char*, float> settings[] = {
            { "PLfoRate", rateBeats },
            { "PLfoDepth", c.depth },
            { "PLfoFadeIn", c.fadeBeats },
            { "PLfoResync", c.resync },
            { "PEnvAttack", envelopeSectionBeats },
            { "PEnvDecay", envelopeSectionBeats },
            { "PEnvSusTime", envelopeSectionBeats },
            { "PEnvSusLvl", sustainLevel },
            { "PEnvAmp", c.envAmount },
            { "PEnvVelo", c.envVelo },
        };

        for (const auto& [id, value] : settings)
            processor->setPlain (id, value);

        // Read back after writing, so the model sees the stored, range-rounded settings.
        const StoredSettings stored { processor->getPlain ("PLfoRate"), processor->getPlain ("PLfoDepth"),
                                      processor->getPlain ("PLfoFadeIn"), processor->getPlain ("PEnvAttack"),
                                      processor->getPlain ("PEnvDecay"), processor->getPlain ("PEnvSusTime"),
                                      processor->getPlain ("PEnvSusLvl"), processor->getPlain ("PEnvAmp"),
                                      processor->getPlain ("PEnvVelo") };

        zandrel::ohm::mppi::TimeUnit timeUnit;
        OneParameterStage stage (processor->state, timeUnit, c.type, c.a, c.b);
        // The first drain applies the settings written before the stage existed; the shape is
        // written afterwards and taken up by the second drain.
        stage.block();
        processor->setPlain ("PLfoShape", (float) c.shape); // the shape is delivered on change only
        stage.block();

        // A free-running LFO keeps its present phase through the note-on, so the model starts from
        // that phase; otherwise the note-on resets it to the resync value.
        const auto phaseAtNoteOn = c.resync >= 0.99f ? stage.parameter.xLfo.lfo.get_phase() : (double) c.resync;
        stage.noteOn (60, c.velocity);
        // Cleared so only deliveries after the note-on are compared.
        stage.delivered.clear();

        // 360 blocks of 32 samples are 11520 samples, which covers attack, decay and slope (3 ×
        // 3000 = 9000 samples) and the level resting at 0 afterwards.
        for (long j = 1; j <= 360; ++j)
        {
            ASSERT_EQ (stage.block(), 1u) << "block " << j;
            // Each delivery is the value at the end of its block, j * 32 samples after the
            // note-on.
            const auto expected = modelValue (c, stored, phaseAtNoteOn, j * blockSize);
            // The tolerance grows with the value, e.g. ±0.02 around an expected 1000.
            ASSERT_NEAR (stage.delivered.back(), expected, 2.0e-5 * std::max (1.0, std::abs (expected))) << "block " << j;
        }
    }
}

//==============================================================================
TEST (XModParameter, IdleParameterRampsAHostChangeThenLeavesTheQueue)
{
    auto processor = makeProcessor (0.0f, 1.0f, 0.3f);
    zandrel::ohm::mppi::TimeUnit timeUnit;
    OneParameterStage stage (processor->state, timeUnit, XModParameterType::Additive, 1, 1);

    // First drain: the attach delivers the present value, then nothing is left to do.
    EXPECT_GE (stage.block(), 1u);
    EXPECT_NEAR (stage.delivered.back(), 0.3f, 1.0e-6f);
    EXPECT_EQ (stage.block(), 0u);
    EXPECT_FALSE (stage.parameter.queued.load());

    stage.delivered.clear();
    processor->setPlain ("P", 0.7f);

    // Four ramp steps at 48 kHz; the first drain takes two (change queue, then tick queue).
    const size_t perBlock[] = { 2, 1, 1, 0, 0 };
    for (auto expectedCount : perBlock)
        EXPECT_EQ (stage.block(), expectedCount);

    ASSERT_EQ (stage.delivered.size(), 4u);
    // Steps of 0.1 from 0.3 to 0.7: 0.4, 0.5, 0.6, 0.7.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (stage.delivered[i], 0.3f + 0.1f * (float) (i + 1), 1.0e-6f);

    // Once the ramp ends, the parameter has left both queues.
    EXPECT_FALSE (stage.parameter.queued.load());
    EXPECT_EQ (stage.changeQueue.getNumReady() + stage.tickQueue.getNumReady(), 0);
}

TEST (XModParameter, TickedFromBothQueuesInOneBlockAdvancesTheModulatorsOnce)
{
    auto processor = makeProcessor (0.0f, 1.0f, 0.3f);
    processor->setPlain ("PLfoDepth", 0.5f);
    processor->setPlain ("PEnvAmp", 0.5f);
    zandrel::ohm::mppi::TimeUnit timeUnit;
    OneParameterStage stage (processor->state, timeUnit, XModParameterType::Additive, 1, 1);
    stage.block();
    stage.block();

    // note_on on the envelope directly starts an attack without going through the stage.
    const auto phaseBefore = stage.parameter.xLfo.lfo.get_phase();
    stage.parameter.xAdsr.envelope.note_on();
    const auto envelopeBefore = stage.parameter.xAdsr.envelope.value;

    processor->setPlain ("P", 0.6f);
    // The host change puts the parameter on the change queue while the running modulators keep it
    // on the tick queue, so this block delivers twice.
    EXPECT_EQ (stage.block(), 2u);

    // Phase increment per sample is one cycle per period. Phase and envelope must each advance by
    // exactly one block, showing the second tick did not advance them again.
    const auto lfoStep = 1.0 / (testSampleRate * stage.parameter.xLfo.lfo.get_period());
    EXPECT_NEAR (stage.parameter.xLfo.lfo.get_phase() - phaseBefore, blockSize * lfoStep, 1.0e-9);
    EXPECT_NEAR (stage.parameter.xAdsr.envelope.value - envelopeBefore, blockSize * stage.parameter.xAdsr.envelope.step, 1.0e-9);
    EXPECT_FALSE (stage.parameter.tickedThisBlock.load());
}

TEST (XModParameter, TickOutsideTheDrainIsReleasedByTheNextIdleBlock)
{
    // A full refresh ticks the parameter without queueing it; the next block finds both FIFOs
    // empty, yet must still let the modulators advance on the following tick.
    auto processor = makeProcessor (0.0f, 1.0f, 0.3f);
    processor->setPlain ("PEnvAmp", 0.5f);
    zandrel::ohm::mppi::TimeUnit timeUnit;
    OneParameterStage stage (processor->state, timeUnit, XModParameterType::Additive, 1, 1);
    stage.block();
    stage.block();

    // updateParameters ticks directly, setting tickedThisBlock without using either FIFO.
    stage.updateParameters (blockSize);
    EXPECT_TRUE (stage.parameter.tickedThisBlock.load());
    ASSERT_EQ (stage.changeQueue.getNumReady() + stage.tickQueue.getNumReady(), 0);

    // A block with both FIFOs empty still has to clear the flag.
    stage.block();
    EXPECT_FALSE (stage.parameter.tickedThisBlock.load());

    stage.parameter.xAdsr.envelope.note_on();
    const auto envelopeBefore = stage.parameter.xAdsr.envelope.value;
    // A second direct tick then advances the envelope by exactly one block.
    stage.updateParameters (blockSize);
    EXPECT_NEAR (stage.parameter.xAdsr.envelope.value - envelopeBefore, blockSize * stage.parameter.xAdsr.envelope.step, 1.0e-9);
}

TEST (XModParameter, ChangeVisibleOnlyThroughItsChangedFlagIsStillDelivered)
{
    // The state a writer leaves when a tick cleared baseDirty after the writer had raised it:
    // the new value and `changed` are stored, baseDirty is not. It must not be lost.
    auto processor = makeProcessor (0.0f, 1.0f, 0.3f);
    zandrel::ohm::mppi::TimeUnit timeUnit;
    OneParameterStage stage (processor->state, timeUnit, XModParameterType::Additive, 1, 1);
    stage.block();
    stage.block();
    stage.delivered.clear();

    auto& p = stage.parameter;
    p.ramp.newValue = 0.9f;
    p.ramp.changed = true;
    p.baseDirty = false;
    // requestTick queues the parameter so the drains visit it; the deliveries that follow come
    // only from the `changed` flag.
    p.requestTick();

    for (int i = 0; i < 6; ++i)
        stage.block();

    ASSERT_FALSE (stage.delivered.empty());
    EXPECT_NEAR (stage.delivered.back(), 0.9f, 1.0e-6f);
}

TEST (XModParameter, ChangesFromAnotherThreadAreNeitherLostNorHandledThere)
{
    auto processor = makeProcessor (0.0f, 1.0f, 0.0f);
    zandrel::ohm::mppi::TimeUnit timeUnit;
    OneParameterStage stage (processor->state, timeUnit, XModParameterType::Additive, 1, 1);

    std::atomic<bool> callbackOffTheDrainThread { false };
    const auto drainThread = std::this_thread::get_id();
    // Replaces the registered callback so each delivery also records whether it ran on a thread
    // other than this one.
    stage.parameter.valueCallback = [&] (float value)
    {
        if (std::this_thread::get_id() != drainThread)
            callbackOffTheDrainThread = true;

        stage.delivered.push_back (value);
    };

    for (int round = 0; round < 20; ++round)
    {
        std::atomic<bool> done { false };
        // The final base cycles through 0.05..0.95, and the envelope amount alternates between 0.5
        // and 0, so half the rounds end with the envelope switched off.
        const auto finalBase = 0.05f * (float) (round % 19 + 1);
        const auto finalAmount = round % 2 == 0 ? 0.5f : 0.0f;

        // Writes random normalised values to both parameters while the main thread drains, then
        // writes the known final values.
        std::thread writer ([&]
                            {
                                std::mt19937 random ((unsigned) round);
                                std::uniform_real_distribution<float> unit (0.0f, 1.0f);

                                for (int i = 0; i < 500; ++i)
                                {
                                    processor->parameter ("P").setValueNotifyingHost (unit (random));
                                    processor->parameter ("PEnvAmp").setValueNotifyingHost (unit (random));
                                }

                                processor->setPlain ("P", finalBase);
                                processor->setPlain ("PEnvAmp", finalAmount);
                                done = true; });

        // Drains run concurrently with the writer for as long as it works.
        while (! done)
            stage.block();

        writer.join();

        // Once the writer has joined, eight more blocks let the last changes finish ramping.
        for (int i = 0; i < 8; ++i)
            stage.block();

        ASSERT_FALSE (stage.delivered.empty());
        // No change may be lost: the last delivery must be the final base.
        EXPECT_NEAR (stage.delivered.back(), finalBase, 1.0e-5f) << "round " << round;
        // The envelope amount the parameter holds must match the host's final value.
        EXPECT_NEAR (stage.parameter.xAdsr.amount, processor->getPlain ("PEnvAmp"), 1.0e-6f) << "round " << round;
    }

    EXPECT_FALSE (callbackOffTheDrainThread.load());
}

struct NonFiniteCase
{
    const char* name;
    float combined;
};

TEST (XModParameter, NonFiniteCombinedValueDeliversTheClampedBase)
{
    const NonFiniteCase cases[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "+inf", std::numeric_limits<float>::infinity() },
        { "-inf", -std::numeric_limits<float>::infinity() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor (0.0f, 1.0f, 0.4f);
        processor->setPlain ("PLfoDepth", 0.5f);
        zandrel::ohm::mppi::TimeUnit timeUnit;
        OneParameterStage stage (processor->state, timeUnit, XModParameterType::Additive, 1, 1);
        // Replaces the combine step so every modulated result is the non-finite value under test.
        stage.parameter.combine = [value = c.combined] (float, float)
        { return value; };

        stage.block();
        stage.noteOn (60, 1.0f);

        for (int i = 0; i < 20; ++i)
        {
            ASSERT_EQ (stage.block(), 1u);
            // 0.4 is the base, already inside the 0..1 range.
            EXPECT_FLOAT_EQ (stage.delivered.back(), 0.4f);
        }
    }
}

//==============================================================================
struct ThresholdCase
{
    float depth, envAmount;
    bool lfoEnabled, envelopeEnabled;
};

// The LFO needs depth above 0.001 and the envelope an amount above 0.01 in magnitude, as
// modelValue assumes; the cases sit on both sides of each threshold.
TEST (XModParameter, ModulatorsContributeOnlyAboveTheirThresholds)
{
    const ThresholdCase cases[] = {
        { 0.0f, 0.0f, false, false },
        { 0.0005f, 0.005f, false, false },
        { 0.002f, 0.0f, true, false },
        { 0.0f, 0.02f, false, true },
        { 0.0f, -0.5f, false, true }, // a negative amount inverts, it does not switch off
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.depth << " / " << c.envAmount);
        auto processor = makeProcessor (-1.0f, 1.0f, 0.0f);
        processor->setPlain ("PLfoDepth", c.depth);
        processor->setPlain ("PEnvAmp", c.envAmount);
        processor->setPlain ("PEnvAttack", 1.0f);
        zandrel::ohm::mppi::TimeUnit timeUnit;
        OneParameterStage stage (processor->state, timeUnit, XModParameterType::Additive, 1, 1);
        stage.block();

        EXPECT_EQ (stage.parameter.xLfo.enabled, c.lfoEnabled);
        EXPECT_EQ (stage.parameter.xAdsr.enabled, c.envelopeEnabled);

        stage.noteOn (60, 1.0f);
        // The note-on's first block delivers once whether or not anything contributes.
        EXPECT_EQ (stage.block(), 1u);

        // With nothing contributing, the note-on's single delivery is the base and the parameter goes idle.
        const auto running = c.lfoEnabled || c.envelopeEnabled;
        EXPECT_EQ (stage.block(), running ? 1u : 0u);
        EXPECT_EQ (stage.parameter.queued.load(), running);

        if (! running)
        {
            EXPECT_FLOAT_EQ (stage.delivered.back(), 0.0f);
        }
    }
}

TEST (XModParameter, SwitchingTheModulatorsOffReturnsToTheBaseAndGoesIdle)
{
    auto processor = makeProcessor (0.0f, 1.0f, 0.5f);
    processor->setPlain ("PLfoDepth", 0.5f);
    processor->setPlain ("PEnvAmp", 0.5f);
    processor->setPlain ("PEnvAttack", 1.0f);
    zandrel::ohm::mppi::TimeUnit timeUnit;
    OneParameterStage stage (processor->state, timeUnit, XModParameterType::Additive, 1, 1);
    stage.block();
    stage.noteOn (60, 1.0f);

    for (int i = 0; i < 50; ++i)
        stage.block();

    EXPECT_NE (stage.delivered.back(), 0.5f);

    // Both contributions drop below their thresholds; within four blocks the sub-parameter ramps
    // finish and the delivery returns to the base 0.5.
    processor->setPlain ("PLfoDepth", 0.0f);
    processor->setPlain ("PEnvAmp", 0.0f);

    for (int i = 0; i < 4; ++i)
        stage.block();

    EXPECT_FLOAT_EQ (stage.delivered.back(), 0.5f);
    EXPECT_EQ (stage.block(), 0u);
    EXPECT_FALSE (stage.parameter.queued.load());
}

TEST (XModParameter, RaisingTheDepthFromOffRestartsTheLfo)
{
    // Raising the depth from 0 restarts the LFO; raising it from 0.2 leaves it running.
    const std::pair<float, bool> cases[] = { { 0.0f, true }, { 0.2f, false } };

    for (const auto& [fromDepth, restarts] : cases)
    {
        auto processor = makeProcessor (0.0f, 1.0f, 0.5f);
        processor->setPlain ("PLfoDepth", fromDepth);
        zandrel::ohm::mppi::TimeUnit timeUnit;
        OneParameterStage stage (processor->state, timeUnit, XModParameterType::Additive, 1, 1);
        stage.block();

        auto& lfo = stage.parameter.xLfo.lfo;
        // Phase set by hand to 0.3; a restart shows up as a phase below it.
        lfo.set_phase (0.3);
        processor->setPlain ("PLfoDepth", 0.5f);
        stage.block();

        EXPECT_EQ (lfo.get_phase() < 0.3, restarts) << fromDepth;
    }
}

TEST (XModParameter, NoteOnRetriggersTheEnvelopeFromItsLevelAndTheLfoUnlessFreeRunning)
{
    for (const auto resync : { 0.25f, 1.0f })
    {
        auto processor = makeProcessor (0.0f, 1.0f, 0.5f);
        processor->setPlain ("PLfoDepth", 0.5f);
        processor->setPlain ("PLfoResync", resync);
        processor->setPlain ("PEnvAmp", 0.5f);
        processor->setPlain ("PEnvAttack", 1.0f);
        zandrel::ohm::mppi::TimeUnit timeUnit;
        OneParameterStage stage (processor->state, timeUnit, XModParameterType::Additive, 1, 1);
        stage.block();

        auto& envelope = stage.parameter.xAdsr.envelope;
        // Envelope left at 0.6 by hand; the note-on restarts the attack from there, so the step
        // covers the remaining 0.4.
        envelope.value = 0.6;
        stage.parameter.xLfo.lfo.set_phase (0.7);
        stage.noteOn (64, 1.0f);

        EXPECT_EQ (envelope.section, zandrel::ohm::dsp::AdsrLin::attack);
        EXPECT_DOUBLE_EQ (envelope.value, 0.6);
        EXPECT_NEAR (envelope.step, 0.4 / 24000.0, 1.0e-12); // 1 beat at 120 BPM, 48 kHz
        // Resync 0.25 resets the phase to 0.25; resync 1.0 is free-running and keeps 0.7.
        EXPECT_DOUBLE_EQ (stage.parameter.xLfo.lfo.get_phase(), resync >= 0.99f ? 0.7 : 0.25);
    }
}

TEST (XModParameter, FadeInReachesFullLevelAfterExactlyItsTime)
{
    auto processor = makeProcessor (0.0f, 1.0f, 0.5f);
    processor->setPlain ("PLfoDepth", 0.5f);
    processor->setPlain ("PLfoFadeIn", 2.0f); // 1 s at 120 BPM
    zandrel::ohm::mppi::TimeUnit timeUnit;
    OneParameterStage stage (processor->state, timeUnit, XModParameterType::Additive, 1, 1);
    stage.block();

    const auto& lfo = stage.parameter.xLfo;
    ASSERT_NEAR (lfo.fadeInTime, 1.0f, 1.0e-4f);
    stage.noteOn (60, 1.0f);
    EXPECT_DOUBLE_EQ (lfo.fadeGain, 0.001);

    // 1 s at 48 kHz is 48000 samples, or 1500 blocks; the gain is short of full after 1499 blocks
    // and reaches it on the 1500th.
    const auto blocks = (int) std::lround (lfo.fadeInTime * testSampleRate) / blockSize;
    for (int i = 0; i < blocks - 1; ++i)
        stage.block();

    EXPECT_LT (lfo.fadeGain, 0.999);
    stage.block();
    EXPECT_NEAR (lfo.fadeGain, 1.0, 1.0e-3);

    // No fade: full level from the note-on.
    processor->setPlain ("PLfoFadeIn", 0.0f);
    for (int i = 0; i < 4; ++i) // the sub-parameter's own ramp
        stage.block();

    // With no fade the multiplier is 1, so the gain starts at full level.
    EXPECT_DOUBLE_EQ (lfo.fadeMultiplier, 1.0);
    stage.noteOn (60, 1.0f);
    EXPECT_DOUBLE_EQ (lfo.fadeGain, 1.0);
}

//==============================================================================
struct ShapeCase
{
    // The host shape value.
    float value;
    // The oscillator type that get_type reports.
    int moduleType;
    // Expected outputSign; -1 mirrors the oscillator's output.
    float sign;
};

// Product values 2 and 3 share one oscillator and differ only in sign.
TEST (XModParameter, ProductShapesSelectTheirOscillatorAndSign)
{
    const ShapeCase cases[] = {
        { 0.0f, 0, 1.0f },
        { 1.0f, 1, 1.0f },
        { 2.0f, 3, 1.0f },
        { 3.0f, 3, -1.0f },
        { 4.0f, 2, 1.0f },
        { 5.0f, 10, 1.0f },
    };

    auto processor = makeProcessor (0.0f, 1.0f, 0.5f);
    zandrel::ohm::mppi::TimeUnit timeUnit;
    OneParameterStage stage (processor->state, timeUnit, XModParameterType::Additive, 1, 1);
    stage.block();

    for (const auto& c : cases)
    {
        processor->setPlain ("PLfoShape", c.value);
        stage.block();
        EXPECT_EQ (stage.parameter.xLfo.lfo.get_type(), c.moduleType) << c.value;
        EXPECT_EQ (stage.parameter.xLfo.outputSign, c.sign) << c.value;
    }

    // Values outside the product table, NaN included, fall back to code 0.
    for (const auto outOfRange : { -1.0f, 6.0f, 100.0f, std::nanf ("") })
        EXPECT_EQ (stage.parameter.getShapeCodeForProductValue (outOfRange), 0) << outOfRange;
}

TEST (XModParameter, GenericShapesSelectTheirOscillatorAndSign)
{
    const ShapeCase cases[] = {
        { 0.0f, 0, 1.0f },
        { 1.0f, 1, 1.0f },
        { 2.0f, 2, 1.0f },
        { 3.0f, 3, 1.0f },
        { 4.0f, 4, 1.0f },
        { 5.0f, 3, -1.0f },
        { 6.0f, 4, -1.0f },
        { 7.0f, 10, 1.0f },
        { 8.0f, 7, 1.0f }, // "Red Noise": two low-passes
        { 9.0f, 6, 1.0f }, // "Brown Noise": one low-pass
        // Outside the table: the sine, never a read past its end.
        { 10.0f, 0, 1.0f },
        { -3.0f, 0, 1.0f },
        { 1.0e9f, 0, 1.0f },
        { std::nanf (""), 0, 1.0f },
    };

    zandrel::ohm::mppi::TimeUnit timeUnit;
    zandrel::XModParameter parameter (timeUnit, 1, 1, XModParameterType::Additive);
    auto& lfo = parameter.xLfo;

    for (const auto& c : cases)
    {
        lfo.setShapeCode (9); // start from somewhere else
        lfo.setShapeCode (lfo.getShapeCodeForValue (c.value));
        EXPECT_EQ (lfo.lfo.get_type(), c.moduleType) << c.value;
        EXPECT_EQ (lfo.outputSign, c.sign) << c.value;
    }
}

TEST (XModParameter, RandomLfoShapesDrawFromTheirParameterAndTheirVoice)
{
    zandrel::ohm::mppi::TimeUnit layoutTimeUnit;
    Vellix_XModProcessorParameterGenerator generator ({}, &layoutTimeUnit);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto* id : { "P", "Q" })
        vellix::test::addFamily (layout, generator.createFloat (id, id, juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, "", {}, {}));

    const auto processor = std::make_unique<XModHostProcessor> (std::move (layout));
    zandrel::ohm::mppi::TimeUnit timeUnit;

    // A fresh stage each time: the seed must not depend on where the parameter lives.
    const auto seedOf = [&] (const char* id, int voice)
    {
        auto stage = std::make_unique<OneParameterStage> (processor->state, timeUnit, XModParameterType::Additive, 1, 1, id);

        if (voice >= 0)
            stage->parameter.xLfo.setSeedIndex (voice);

        return stage->parameter.xLfo.lfo.get_seed();
    };

    // Same id and voice give the same seed; changing either the voice or the id changes it.
    EXPECT_EQ (seedOf ("P", 2), seedOf ("P", 2));
    EXPECT_NE (seedOf ("P", 2), seedOf ("P", 3));
    EXPECT_NE (seedOf ("P", 2), seedOf ("Q", 2));
    EXPECT_EQ (seedOf ("P", -1), seedOf ("P", 0)); // owners without voices
}

TEST (XModParameter, UnknownIdIsSkippedAndAParameterWithoutCallbackIsHarmless)
{
    auto processor = makeProcessor (0.0f, 1.0f, 0.5f);
    zandrel::ohm::mppi::TimeUnit timeUnit;
    vellix::test::XModTestStage stage (processor->state, timeUnit, testSampleRate);
    Kortan_XModParameter missing (timeUnit, 1, 1, XModParameterType::Additive);
    Kortan_XModParameter silent (timeUnit, 1, 1, XModParameterType::Additive);

    {
        // Registering an id the host lacks raises at least one assertion; the counts below show
        // only the "P" family was added.
        vellix::test::ExpectedAssertions expected;
        stage.initialiseXModParameter (
            missing, [] (float) {}, "NoSuchParameter", 1);
        EXPECT_GE (expected.count, 1);
    }

    // Registered with a null callback; the drains below run it with modulation active and a finite
    // value must come out.
    stage.initialiseXModParameter (silent, nullptr, "P", 1);
    EXPECT_EQ (stage.xModParameters.size(), 1u);
    EXPECT_EQ (stage.parameters.size(), 15u);

    processor->setPlain ("PLfoDepth", 0.5f);
    stage.noteOn (60, 1.0f);

    for (int i = 0; i < 10; ++i)
        stage.processParameterChangeQueue (blockSize);

    EXPECT_TRUE (std::isfinite (silent.getValue()));
}
} // namespace
