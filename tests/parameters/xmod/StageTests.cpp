/*
 * Exercises a stage that owns several cross-modulated parameters at once. Each test builds a host
 * processor with one parameter family per id, builds MultiParameterStage over its value tree
 * state, and drives it with processParameterChangeQueue blocks, note events, tempo changes and
 * termination. Host writes go in through setPlain, but they become deliveries only when a drain
 * reaches each parameter's callback. The TimeUnit handed to the stage is the tempo source for the
 * beat-based times. The checks cover registration order, which envelopes a note starts or
 * releases, when a tempo change takes effect, and that a long run of audio-thread work allocates
 * nothing.
 */
#include "XModTestSupport.h"

#include "parameters/ScopedAudioThread.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using vellix::test::XModHostProcessor;
using zandrel::XModParameterType;
using zandrel::ohm::dsp::AdsrLin;

// Samples per drained block; the envelope expectations below divide it by per-section sample
// counts.
constexpr int blockSize = 32;

// Builds one 0..1 float family with default 0.5 per id through the generator. The generator and
// its TimeUnit exist only while the layout is built, so later timing comes from the TimeUnit each
// test passes to the stage.
std::unique_ptr<XModHostProcessor> makeProcessor (const juce::StringArray& ids)
{
    zandrel::ohm::mppi::TimeUnit layoutTimeUnit;
    Vellix_XModProcessorParameterGenerator generator ({}, &layoutTimeUnit);
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& id : ids)
        vellix::test::addFamily (layout, generator.createFloat (id, id, juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, "", {}, {}));

    return std::make_unique<XModHostProcessor> (std::move (layout));
}

/** A stage with one cross-modulated parameter per id, each remembering its last value. */
class MultiParameterStage : public vellix::test::XModTestStage
{
public:
    // Cycles the modulation type by index: 0 additive, 1 exponential with scale 4/1, 2
    // proportional, so three or more ids cover every type. Each callback writes into lastValues
    // and deliveries by index, which is why both vectors are sized before the loop and not resized
    // afterwards.
    MultiParameterStage (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& tu, const juce::StringArray& ids)
        : XModTestStage (state, tu, 48000.0f)
        , lastValues ((size_t) ids.size(), 0.0f)
        , deliveries ((size_t) ids.size(), 0)
    {
        for (int i = 0; i < ids.size(); ++i)
        {
            const auto type = i % 3 == 0 ? XModParameterType::Additive : (i % 3 == 1 ? XModParameterType::Exponential : XModParameterType::Proportional);
            // Held by unique_ptr so each parameter keeps its address while owned grows, since the
            // stage's parameters list stores addresses, as the first test compares.
            owned.push_back (std::make_unique<Kortan_XModParameter> (tu, i % 3 == 1 ? 4 : 1, 1, type));
            // The lambda captures i by value, so each callback keeps its own slot in lastValues
            // and deliveries.
            initialiseXModParameter (
                *owned.back(), [this, i] (float value)
                {
                                         lastValues[(size_t) i] = value;
                                         ++deliveries[(size_t) i]; },
                ids[i], 1);
        }
    }

    Kortan_XModParameter& parameter (int index) { return *owned[(size_t) index]; }

    // Sum of all callback calls across parameters; a result of 0 shows no parameter delivered
    // anything.
    int totalDeliveries() const
    {
        auto total = 0;
        for (auto n : deliveries)
            total += n;
        return total;
    }

    // Indexed like ids, so parameter (i) belongs to family ids[i].
    std::vector<std::unique_ptr<Kortan_XModParameter>> owned;
    // Last value each parameter's callback received.
    std::vector<float> lastValues;
    // Callback calls per parameter; tests reset it with std::fill to count only later blocks.
    std::vector<int> deliveries;
};

/** Sets every sub-parameter suffix to a value on every family. */
void setOnAll (XModHostProcessor& processor, const juce::StringArray& ids, const juce::String& suffix, float plainValue)
{
    // The sub-parameter id is the family id followed by the suffix, e.g. "B" + "EnvAmp" gives
    // "BEnvAmp".
    for (const auto& id : ids)
        processor.setPlain (id + suffix, plainValue);
}

//==============================================================================
TEST (XModStage, RegistersEachParameterWithItsFourteenSubParameters)
{
    const juce::StringArray ids { "A", "B" };
    auto processor = makeProcessor (ids);
    zandrel::ohm::mppi::TimeUnit timeUnit;
    MultiParameterStage stage (processor->state, timeUnit, ids);

    // Two families of 15 ids each (the base plus 14 sub-parameters) give 30 registered parameters,
    // stored family after family.
    ASSERT_EQ (stage.xModParameters.size(), 2u);
    ASSERT_EQ (stage.parameters.size(), 30u);

    const juce::StringArray suffixes { "", "LfoRate", "LfoDepth", "LfoShape", "LfoSnH", "LfoSmooth", "LfoResync", "LfoFadeIn",
                                       "EnvAttack", "EnvDecay", "EnvSusTime", "EnvSusLvl", "EnvRelease", "EnvAmp", "EnvVelo" };

    // Index i maps to family i / 15 and suffix i % 15; e.g. i = 16 is "B" + "LfoRate".
    for (size_t i = 0; i < 30; ++i)
        EXPECT_EQ (stage.parameters[i]->parameterID, ids[(int) i / 15] + suffixes[(int) i % 15]) << i;

    // The base parameter itself occupies the first slot of its family, and its own subParameters
    // list starts at the slot right after it.
    EXPECT_EQ (stage.parameters[0], &stage.parameter (0));
    EXPECT_EQ (stage.parameters[15], &stage.parameter (1));
    EXPECT_EQ (stage.parameter (1).subParameters.size(), 14u);
    EXPECT_EQ (stage.parameter (1).subParameters[0], stage.parameters[16]);

    // The sample rate reaches every one of them.
    stage.setSampleRate (96000.0f);
    EXPECT_EQ (stage.parameter (0).ramp.rampLength, 9);
    EXPECT_EQ (stage.parameter (1).xLfo.lfoDepth.ramp.rampLength, 9);
    EXPECT_FLOAT_EQ (stage.parameter (1).xAdsr.envelope.sampleRate, 96000.0f);
    EXPECT_FLOAT_EQ (stage.parameter (1).xLfo.lfo.get_sample_freq(), 96000.0f);
}

// A 1-beat attack is 24000 samples at 48 kHz and 120 BPM, so a single 32-sample block from 0
// reaches 32 / 24000 ≈ 0.00133.
TEST (XModStage, NoteOnStartsEveryParametersModulatorsAndDrainsReleaseTheBlockFlag)
{
    const juce::StringArray ids { "A", "B", "C" };
    auto processor = makeProcessor (ids);
    setOnAll (*processor, ids, "EnvAmp", 0.5f);
    setOnAll (*processor, ids, "EnvAttack", 1.0f);
    zandrel::ohm::mppi::TimeUnit timeUnit;
    MultiParameterStage stage (processor->state, timeUnit, ids);
    // The first drain takes up the host settings written before the stage existed, so the amount
    // and attack are in place before the note.
    stage.processParameterChangeQueue (blockSize);

    // The velocity 1.5 is stored as given on every envelope, and each parameter ends up queued for
    // ticking.
    stage.noteOn (60, 1.5f);

    for (int i = 0; i < ids.size(); ++i)
    {
        auto& p = stage.parameter (i);
        EXPECT_TRUE (p.xLfo.ticking && p.xAdsr.ticking);
        EXPECT_EQ (p.xAdsr.envelope.section, AdsrLin::attack);
        EXPECT_FLOAT_EQ (p.xAdsr.velocity, 1.5f);
        EXPECT_TRUE (p.queued.load());
    }

    // This drain ticks each queued parameter once and must leave tickedThisBlock cleared, or the
    // next block could not tick it again.
    stage.processParameterChangeQueue (blockSize);

    for (int i = 0; i < ids.size(); ++i)
    {
        EXPECT_FALSE (stage.parameter (i).tickedThisBlock.load());
        EXPECT_NEAR (stage.parameter (i).xAdsr.envelope.value, blockSize / 24000.0, 1.0e-12);
    }
}

// One envelope section paired with whether noteOff should move it into release.
struct NoteOffCase
{
    int section;
    bool releases;
};

TEST (XModStage, NoteOffReleasesOnlyRunningEnvelopesFromTheirLevel)
{
    const NoteOffCase cases[] = {
        { AdsrLin::idle, false },
        { AdsrLin::attack, true },
        { AdsrLin::decay, true },
        { AdsrLin::slope, true },
        { AdsrLin::release, false },
    };
    const juce::StringArray ids { "A", "B", "C", "D", "E" };

    auto processor = makeProcessor (ids);
    setOnAll (*processor, ids, "EnvRelease", 0.5f); // 0.25 s at 120 BPM
    zandrel::ohm::mppi::TimeUnit timeUnit;
    MultiParameterStage stage (processor->state, timeUnit, ids);
    stage.processParameterChangeQueue (blockSize);

    // Each envelope is forced into one section by hand: idle starts at 0, the others at 0.4. The
    // step 0.001 and remaining count 77 are markers that noteOff must either replace or leave
    // alone.
    for (int i = 0; i < ids.size(); ++i)
    {
        auto& envelope = stage.parameter (i).xAdsr.envelope;
        envelope.section = cases[i].section;
        envelope.value = cases[i].section == AdsrLin::idle ? 0.0 : 0.4;
        envelope.step = 0.001;
        envelope.remaining = 77;
    }

    stage.noteOff();

    for (int i = 0; i < ids.size(); ++i)
    {
        SCOPED_TRACE (cases[i].section);
        const auto& envelope = stage.parameter (i).xAdsr.envelope;
        // The release time in seconds times 48000, truncated to whole samples; 0.25 s gives 12000
        // samples, so the expected step is -0.4 / 12000.
        const auto releaseSamples = std::trunc (stage.parameter (i).xAdsr.envelope.releaseTime * 48000.0f);

        if (cases[i].releases)
        {
            // A running envelope releases from its present level: the value stays 0.4 and falls by
            // step until it reaches 0 after releaseSamples.
            EXPECT_EQ (envelope.section, AdsrLin::release);
            EXPECT_DOUBLE_EQ (envelope.value, 0.4);
            EXPECT_EQ (envelope.remaining, (std::int64_t) releaseSamples);
            EXPECT_NEAR (envelope.step, -0.4 / releaseSamples, 1.0e-12);
        }
        else
        {
            // Idle and already-releasing envelopes keep their section, step and remaining count
            // untouched.
            EXPECT_EQ (envelope.section, cases[i].section);
            EXPECT_DOUBLE_EQ (envelope.step, 0.001);
            EXPECT_EQ (envelope.remaining, 77);
        }
    }

    EXPECT_NEAR (stage.parameter (1).xAdsr.envelope.releaseTime, 0.25f, 1.0e-5f);
}

TEST (XModStage, TempoChangeRederivesEveryBeatBasedTime)
{
    const juce::StringArray ids { "A", "B" };
    auto processor = makeProcessor (ids);
    // Beat values per sub-parameter. At 120 BPM one beat is 0.5 s, so rate 1 gives a 0.5 s LFO
    // period and attack 1 gives 0.5 s.
    const std::pair<const char*, float> settings[] = {
        { "LfoRate", 1.0f },
        { "LfoFadeIn", 2.0f },
        { "EnvAttack", 1.0f },
        { "EnvDecay", 0.5f },
        { "EnvSusTime", 4.0f },
        { "EnvRelease", 0.25f },
    };

    for (const auto& [suffix, beats] : settings)
        setOnAll (*processor, ids, suffix, beats);

    zandrel::ohm::mppi::TimeUnit timeUnit;
    MultiParameterStage stage (processor->state, timeUnit, ids);
    // Tempo and sync are set after the stage exists; the following drain takes them up.
    timeUnit.set_tempo (120.0);
    timeUnit.set_is_synced (true);
    stage.processParameterChangeQueue (blockSize);

    // The six beat-derived times in seconds: LFO period, fade-in, attack, decay, slope (from
    // EnvSusTime) and release.
    const auto secondsAt = [&] (int i)
    {
        auto& p = stage.parameter (i);
        return std::array<float, 6> { p.xLfo.lfo.get_period(), p.xLfo.fadeInTime, p.xAdsr.envelope.attackTime,
                                      p.xAdsr.envelope.decayTime, p.xAdsr.envelope.slopeTime, p.xAdsr.envelope.releaseTime };
    };

    const auto before = secondsAt (1);
    EXPECT_NEAR (before[0], 0.5f, 1.0e-4f);
    EXPECT_NEAR (before[2], 0.5f, 1.0e-4f);

    // Told outside a processed block, the stage takes the change up in its next drain.
    timeUnit.set_tempo (60.0);
    // The tempo was changed outside a block, so nothing moves until the next drain.
    EXPECT_EQ (secondsAt (1), before);
    stage.processParameterChangeQueue (blockSize);

    for (int i = 0; i < ids.size(); ++i)
    {
        const auto after = secondsAt (i);
        for (size_t k = 0; k < after.size(); ++k)
            EXPECT_NEAR (after[k], 2.0f * before[k], 1.0e-5f) << "parameter " << i << ", time " << k;
    }

    // Inside a block (the processor's tempo update) it applies at once.
    {
        const zandrel::ScopedAudioThread audioThread;
        timeUnit.set_tempo (120.0);
    }

    // Equal to the first snapshot without any drain, because the return to 120 BPM applied at
    // once.
    EXPECT_EQ (secondsAt (1), before);
    timeUnit.set_tempo (60.0);
    stage.processParameterChangeQueue (blockSize);

    // fadeMultiplier is the per-sample growth of the fade gain. Raised to the fade length in
    // samples (2 beats at 60 BPM = 2 s = 96000 samples), it gives 1000, the ratio from the
    // starting gain 0.001 to full level.
    EXPECT_GT (stage.parameter (0).xLfo.fadeMultiplier, 1.0);
    EXPECT_NEAR (std::pow (stage.parameter (0).xLfo.fadeMultiplier, 2.0 * 48000.0), 1000.0, 0.01); // 2 s at 60 BPM
}

TEST (XModStage, TerminatedModulationLetsBaseChangesThroughUntilStartedAgain)
{
    const juce::StringArray ids { "A", "B" };
    auto processor = makeProcessor (ids);
    setOnAll (*processor, ids, "LfoDepth", 0.5f);
    zandrel::ohm::mppi::TimeUnit timeUnit;
    MultiParameterStage stage (processor->state, timeUnit, ids);
    stage.processParameterChangeQueue (blockSize);
    // Depth 0.5 keeps the LFO contributing, so each parameter is delivered to once per running
    // block.
    stage.noteOn (60, 1.0f);

    for (int i = 0; i < 10; ++i)
        stage.processParameterChangeQueue (blockSize);

    EXPECT_EQ (stage.deliveries[0], 11); // one per block while running

    // terminateXMod stops the modulators. The next drain's tick delivers nothing, and the counters
    // are reset after it so only later blocks count.
    stage.terminateXMod();
    stage.processParameterChangeQueue (blockSize); // the last tick finds nothing to do
    std::fill (stage.deliveries.begin(), stage.deliveries.end(), 0);

    for (int i = 0; i < 5; ++i)
        stage.processParameterChangeQueue (blockSize);

    EXPECT_EQ (stage.totalDeliveries(), 0);

    // A host change to the base is still ramped and delivered while modulation is stopped.
    processor->setPlain ("A", 0.9f);

    for (int i = 0; i < 6; ++i)
        stage.processParameterChangeQueue (blockSize);

    EXPECT_EQ (stage.deliveries[0], 4); // the base ramp, then idle again
    EXPECT_EQ (stage.deliveries[1], 0);
    // The LFO is not started but still contributes (it moved on by one block since the last delivery).
    EXPECT_NEAR (stage.lastValues[0] - stage.parameter (0).xLfo.getValue(), 0.9f, 0.01f);
    EXPECT_FALSE (stage.parameter (0).queued.load());

    // startTickingXMod queues every parameter again, so each one delivers once per block.
    stage.startTickingXMod();
    std::fill (stage.deliveries.begin(), stage.deliveries.end(), 0);

    for (int i = 0; i < 5; ++i)
        stage.processParameterChangeQueue (blockSize);

    EXPECT_EQ (stage.deliveries[0], 5);
    EXPECT_EQ (stage.deliveries[1], 5);
}

TEST (XModStage, AudioThreadWorkAllocatesNothing)
{
    const juce::StringArray ids { "A", "B", "C", "D", "E", "F" };
    auto processor = makeProcessor (ids);
    setOnAll (*processor, ids, "LfoDepth", 0.5f);
    // Sample-and-hold, smoothing, fade-in, envelope amount, attack and sustain time are set so the
    // note cycles below run through those LFO and envelope paths.
    setOnAll (*processor, ids, "LfoSnH", 0.25f);
    setOnAll (*processor, ids, "LfoSmooth", 0.25f);
    setOnAll (*processor, ids, "LfoFadeIn", 1.0f);
    setOnAll (*processor, ids, "EnvAmp", 0.7f);
    setOnAll (*processor, ids, "EnvAttack", 0.25f);
    setOnAll (*processor, ids, "EnvSusTime", 1.0f);
    zandrel::ohm::mppi::TimeUnit timeUnit;
    timeUnit.set_is_synced (true);
    MultiParameterStage stage (processor->state, timeUnit, ids);
    stage.processParameterChangeQueue (blockSize);

    // The shape is written before the check begins but taken up by the first drain inside it, so
    // the oscillator switch is part of the checked work.
    for (const auto& id : ids)
        processor->setPlain (id + "LfoShape", 5.0f);

    // Counts allocations and deallocations from here until the check goes out of scope.
    vellix::test::ScopedAllocationCheck check;

    for (int note = 0; note < 4; ++note)
    {
        stage.noteOn (60 + note, 1.0f);

        for (int i = 0; i < 200; ++i)
            stage.processParameterChangeQueue (blockSize);

        // Tempo changes between notes happen outside an audio-thread scope, so the next drain
        // takes them up, also under the check.
        timeUnit.set_tempo (90.0 + note * 10.0);
        stage.noteOff();

        for (int i = 0; i < 100; ++i)
            stage.processParameterChangeQueue (blockSize);
    }

    EXPECT_EQ (check.allocations(), 0u);
    EXPECT_EQ (check.deallocations(), 0u);
    // Six parameters over 4 × 300 blocks; more than 6000 deliveries shows the loop did real work
    // while allocating nothing.
    EXPECT_GT (stage.totalDeliveries(), 6 * 1000);
}
} // namespace
