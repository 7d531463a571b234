/*
 * Tests how tempo and transport reach the processor. A host tempo reaches the time units and the
 * sequencer within the block, and reaches the processor tree only later, on the message thread. A
 * tempo set in the tree is read at the next block unless the host reports one. Unusable tempi are
 * replaced or limited, and a count-in starts the sequencer with the block that reaches beat zero.
 * A host stop either lets effect tails ring or silences them and the voices, depending on the
 * per-user TailOffOnTransportStop setting. The fixture's playHead supplies the host position, and
 * deliverToMessageThread runs work queued for the message thread.
 */
#include "ProcessorTestSupport.h"

#include "engine/SynthVoice.h"
#include "parameters/ParameterIDs.h"

#include <limits>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;
using Unit = VellixAudioProcessor::TimeUnitIndex;

/** Counts the property changes a tree reports, and on which thread. */
struct PropertyCounter final : juce::ValueTree::Listener
{
    // Counts only the watched property, so other tree writes do not disturb the count.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        if (property == watched)
            ++count;
    }

    juce::Identifier watched;
    int count = 0;
};

class Transport : public ProcessorFixture
{
protected:
    double hostTempoOf (Unit unit) { return p().getTimeUnit (unit).get_host_tempo(); }

    void renderBlock (const juce::MidiBuffer& midi = {}) { render (256, 256, midi); }
};
} // namespace

TEST_F (Transport, HostTempoReachesTheTimeUnitsAtOnceAndTheTreeOnTheMessageThread)
{
    PropertyCounter counter;
    counter.watched = SN::GlobalTempo;
    p().getProcessorState().addListener (&counter);

    playHead.info.setBpm (140.0);
    // One 256-sample block is enough for all four time units to take the new tempo.
    renderBlock();

    for (auto unit : { Unit::performance, Unit::lfo, Unit::crossModulation, Unit::delay })
        EXPECT_DOUBLE_EQ (hostTempoOf (unit), 140.0);

    // The audio thread never writes the tree: it follows on the message thread.
    EXPECT_EQ (counter.count, 0);
    deliverToMessageThread();
    // Exactly one change after delivery: the tempo reported in the block arrives once.
    EXPECT_EQ (counter.count, 1);
    EXPECT_DOUBLE_EQ ((double) p().getProcessorState()[SN::GlobalTempo], 140.0);

    // An unchanged tempo writes nothing.
    for (int i = 0; i < 4; ++i)
        renderBlock();

    // Four more blocks at the same 140 leave nothing new to deliver, so the count stays at 1.
    deliverToMessageThread();
    EXPECT_EQ (counter.count, 1);

    p().getProcessorState().removeListener (&counter);
}

TEST_F (Transport, UnusableHostTemposCountAsNoTempoAndHugeOnesAreLimited)
{
    struct Case
    {
        double hostTempo, expected;
    };

    // Zero, negative, NaN and infinite tempi fall back to 120; 5000 is limited to 999 and 0.5 is
    // raised to 1; 97.5 passes unchanged.
    const Case cases[] { { 0.0, 120.0 },
                         { -60.0, 120.0 },
                         { std::numeric_limits<double>::quiet_NaN(), 120.0 },
                         { std::numeric_limits<double>::infinity(), 120.0 },
                         { 5000.0, 999.0 },
                         { 0.5, 1.0 },
                         { 97.5, 97.5 } };

    setPlain (ids::DelaySync, 1.0f);

    for (const auto& c : cases)
    {
        // Every case starts from a block at 77, so the case's tempo is a change and the result
        // cannot be left over from the previous case.
        playHead.info.setBpm (77.0);
        renderBlock();
        playHead.info.setBpm (c.hostTempo);
        renderBlock();
        EXPECT_DOUBLE_EQ (p().getTimeUnit (Unit::delay).get_tempo(), c.expected) << c.hostTempo;
    }

    deliverToMessageThread();
    // After all cases, one delivery leaves the tree at 97.5, the tempo of the last block.
    EXPECT_DOUBLE_EQ ((double) p().getProcessorState()[SN::GlobalTempo], 97.5);
}

TEST_F (Transport, TempoSetOnTheMessageThreadArrivesWithTheNextBlockUnlessTheHostHasOne)
{
    // Without a host position, the tree's tempo is the only source.
    playHead.hasPosition = false;
    renderBlock();

    p().getProcessorState().setProperty (SN::GlobalTempo, 90, nullptr);
    // Setting the tree changes nothing until a block runs; 120 is what the unit held before.
    EXPECT_DOUBLE_EQ (hostTempoOf (Unit::delay), 120.0);
    renderBlock();
    EXPECT_DOUBLE_EQ (hostTempoOf (Unit::delay), 90.0);

    // Tempi that mean nothing leave the one in force.
    for (const auto& bad : std::initializer_list<juce::var> { 0, -20, "fast", std::numeric_limits<double>::quiet_NaN() })
    {
        // Zero, a negative tempo, a string and NaN are each refused at the next block, and 90
        // stays in force.
        p().getProcessorState().setProperty (SN::GlobalTempo, bad, nullptr);
        renderBlock();
        EXPECT_DOUBLE_EQ (hostTempoOf (Unit::delay), 90.0) << bad.toString();
    }

    // The host's tempo, when it reports one, wins in the same block.
    playHead.hasPosition = true;
    playHead.info.setBpm (150.0);
    // Both change before the same block: the tree says 60 and the host 150, and the host's tempo
    // wins.
    p().getProcessorState().setProperty (SN::GlobalTempo, 60, nullptr);
    renderBlock();
    EXPECT_DOUBLE_EQ (hostTempoOf (Unit::delay), 150.0);
}

TEST_F (Transport, ACountInStartsTheSequencerWithTheBlockThatReachesBeatZero)
{
    struct CountInCase
    {
        double fromBeat, sampleRate;
        int blockSize;
    };

    std::vector<CountInCase> cases;

    // Three start beats, two sample rates and three block sizes give 18 cases.
    for (const auto fromBeat : { -1.0, -2.0, -0.01 })
        for (const auto sampleRate : { 44100.0, 48000.0 })
            for (const auto blockSize : { 256, 1024, 2048 })
                cases.push_back ({ fromBeat, sampleRate, blockSize });

    auto& sequencer = p().getSequencer();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("from beat " + juce::String (c.fromBeat) + " at " + juce::String (c.sampleRate) + " Hz, blocks of " + juce::String (c.blockSize));
        prepare (c.sampleRate, c.blockSize);
        playHead.info.setBpm (120.0);
        playHead.play (c.fromBeat, 0);

        // The block that holds beat 0 may start well before it (by up to a block).
        const auto beatsPerBlock = c.blockSize * 2.0 / c.sampleRate;
        auto blockStart = c.fromBeat;

        // Renders while the whole block still ends at or before beat 0. From -0.01 with 256
        // samples at 48000 Hz, -0.01 + 0.0107 > 0, so no block runs here and the first block
        // already starts the sequencer.
        while (blockStart + beatsPerBlock <= 0.0)
        {
            render (c.blockSize, c.blockSize);
            ASSERT_FALSE (sequencer.isTransportPlaying()) << "in the block from beat " << blockStart;
            // The play head's position after the render is where the next block starts.
            blockStart = *playHead.info.getPpqPosition();
        }

        render (c.blockSize, c.blockSize);
        EXPECT_TRUE (sequencer.isTransportPlaying()) << "in the block from beat " << blockStart;
        // The song position is the start of the block that reached beat 0, which can be negative,
        // compared exactly.
        EXPECT_EQ (sequencer.getSequence().songPosition, blockStart);

        playHead.stop();
        renderBlock();
        EXPECT_FALSE (sequencer.isTransportPlaying());
    }
}

TEST_F (Transport, TheHostsTempoReachesEveryTempoUserUnrounded)
{
    // Tempi a float cannot hold: rounded, they put the song's steps a sample late in minutes.
    for (const auto tempo : { 133.7, 97.31, 140.0 })
    {
        SCOPED_TRACE (juce::String (tempo));
        playHead.info.setBpm (tempo);
        renderBlock();

        // Compared as doubles: the sequence holds the host tempo unrounded.
        EXPECT_DOUBLE_EQ (p().getSequencer().getSequence().songTempo, tempo);

        for (auto unit : { Unit::performance, Unit::lfo, Unit::crossModulation, Unit::delay })
            EXPECT_DOUBLE_EQ (hostTempoOf (unit), tempo);

        // The tree takes it on the message thread, and its listeners hear it from there.
        deliverToMessageThread();
        EXPECT_DOUBLE_EQ ((double) p().getProcessorState()[SN::GlobalTempo], tempo);

        // A block after the tree write must still use the exact host tempo.
        renderBlock();
        EXPECT_DOUBLE_EQ (p().getSequencer().getSequence().songTempo, tempo);
        EXPECT_DOUBLE_EQ (hostTempoOf (Unit::delay), tempo);
    }
}

//==============================================================================
namespace
{
/** A short note into a long delay and reverb, then the host stops while only the tails ring. */
class TransportStop : public Transport, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        Transport::SetUp();
        // The tail-off setting is in the per-user tree and is taken from the test parameter before
        // any sound is made.
        p().getUserState().setProperty (SN::TailOffOnTransportStop, GetParam(), nullptr);

        setPlain (ids::SawAmp, 1.0f);
        setPlain (ids::ADSRSustain, 1.0f);
        // A short release, so the note itself is silent well before the tails are measured.
        setPlain (ids::ADSRRelease, 0.005f);
        setPlain (ids::DelayAmount, 0.8f);
        setPlain (ids::DelayFeedback, 0.8f);
        setPlain (ids::DelayTimeL, 0.5f);
        setPlain (ids::DelayTimeR, 0.5f);
        setPlain (ids::ReverbMix, 0.5f);
        setPlain (ids::ReverbDecay, 0.9f);

        // Transport plays from beat 0, and 2560 samples (ten blocks of 256) run before the note.
        playHead.play (0.0, 0);
        render (2560, 256);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        // The note off falls at sample 2560 of the next render. Its 9984 samples let the release
        // end while delay and reverb still ring.
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 2560);
        render (9984, 256, midi); // the note's own release is long over by the end
    }
};
} // namespace

TEST_P (TransportStop, TailOffLetsEffectTailsRingAndHardStopSilencesThem)
{
    const auto tailOff = GetParam();
    const auto before = render (256, 256);
    // Without ringing tails before the stop, the silence checks below would prove nothing.
    ASSERT_GT (rms (before, 0, 256), 1.0e-3f) << "the tails ring before the stop";

    playHead.stop();
    // The block in which the stop is first seen.
    const auto stopBlock = render (256, 256);
    const auto later = render (4800, 256);

    if (tailOff)
    {
        EXPECT_GT (rms (stopBlock, 0, 256), 1.0e-3f);
        EXPECT_GT (rms (later, 0, 4800), 1.0e-4f);
    }
    else
    {
        // Gone from the block in which the stop is seen (the output ramp is per block).
        EXPECT_LT (rms (stopBlock, 128, 128), 1.0e-5f);
        // The next 4800 samples must be quieter still.
        EXPECT_LT (rms (later, 0, 4800), 1.0e-6f);
    }

    EXPECT_TRUE (check (later).finite);
}

TEST_P (TransportStop, AKeyHeldThroughTheStopLeavesNoHangingNote)
{
    // Mono, the default mode: the one voice must not keep a note whose key tracking is gone.
    juce::MidiBuffer press;
    press.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 0);
    // The key goes down and stays down through the stop.
    render (2560, 256, press);

    playHead.stop();
    render (256, 256);

    // With a hard stop, each of the 6 voices must hold no pressed key and no current note after
    // the stop block.
    if (! GetParam())
    {
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ (p().getSynthesiser().getVoiceFromList (i)->voice.keyboard.nbr_pressed, 0) << i;
            EXPECT_EQ (p().getSynthesiser().getVoiceFromList (i)->voice.currentNote, -1) << i;
        }
    }

    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
    // Delay and reverb are off, so only a leftover voice could still sound.
    setPlain (ids::DelayAmount, 0.0f);
    setPlain (ids::ReverbMix, 0.0f);
    const auto after = render (48000, 256, release);
    // Once the key is released, the second half of the 48000 samples must be near silent.
    EXPECT_LT (rms (after, 24000, 24000), 1.0e-4f);
}

// Runs each TransportStop test with tail-off on and off, named TailOff and HardStop.
INSTANTIATE_TEST_SUITE_P (TailOffOnTransportStop, TransportStop, ::testing::Bool(),
                          [] (const auto& info)
                          { return info.param ? std::string ("TailOff") : std::string ("HardStop"); });
} // namespace vellix::test
