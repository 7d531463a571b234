// Cost of the sequencer's clock per host block, on its own: the sequencer's parameters, then the
// clock for every sample, as the processor runs them, with step notes sent nowhere. Free running
// on its own counter, and following a playing host transport, which reports the song position
// and that it plays with every block: straight on, and round a one-beat loop, where every pass
// places the sequence again.
#include "engine/Kortan_Sequencer.h"
#include "parameters/ParameterIDs.h"
#include "parameters/ScopedAudioThread.h"
#include "parameters/StateNodes.h"
#include "parameters/TimeUnit.h"
#include "parameters/VellixParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/LayoutHost.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double hostRate = 48000.0;
constexpr double tempo = 120.0;

class Nowhere final : public SequencerNoteTarget
{
public:
    void handleSequencerNoteOn (int, int, int) override { }
    void releaseSequencerNote (int, int) override { }
    void releaseAllVoices() override { }
};

struct Clocked : vellix::test::LayoutHost
{
    Clocked (int rate, bool followsTransport, double loopBeatsToUse = 0.0)
        : following (followsTransport)
        , loopBeats (loopBeatsToUse)
    {
        processorState.setProperty (Constants::StateNodes::GlobalTempo, tempo, nullptr);
        processorState.setProperty (Constants::StateNodes::SequencerPlayMode, followsTransport ? 1 : 0, nullptr);
        setPlain (ParameterIDs::SeqArpMode, 0.0f);
        setPlain (ParameterIDs::SequencerRate, (float) rate);

        for (size_t i = 0; i < 16; ++i)
        {
            setPlain (ParameterIDs::StepNotes[i], (float) (60 + i));
            setPlain (ParameterIDs::StepVelocities[i], 100.0f);
        }

        sequencer->setNoteTarget (&nowhere);
        sequencer->setSampleRate ((float) hostRate);
    }

    ~Clocked() { sequencer.reset(); }

    void process (int n)
    {
        const zandrel::ScopedAudioThread audioThread;

        if (following)
        {
            sequencer->setSongPosition (songPosition);
            sequencer->setIsTransportPlaying (true);
        }

        sequencer->updateParameters (n);

        for (int i = 0; i < n; ++i)
            sequencer->clockSample (position++);

        songPosition += n * tempo / 60.0 / hostRate;

        if (loopBeats > 0.0 && songPosition >= loopBeats)
            songPosition -= loopBeats;
    }

    const bool following;
    const double loopBeats;
    Nowhere nowhere;
    juce::ValueTree processorState { Constants::StateNodes::ProcessorStateNode };
    std::unique_ptr<Kortan_Sequencer> sequencer = std::make_unique<Kortan_Sequencer> (host->state, processorState, performanceUnit);
    juce::int64 position = 0;
    double songPosition = 0.0;
};

void run (benchmark::State& state, bool followsTransport, double loopBeats = 0.0)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    constexpr int blockSize = 512;
    Clocked clocked ((int) state.range (0), followsTransport, loopBeats);

    for (auto _ : state)
        clocked.process (blockSize);

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void SequencerFreeRunning (benchmark::State& state) { run (state, false); }
void SequencerFollowingTransport (benchmark::State& state) { run (state, true); }
void SequencerFollowingALoop (benchmark::State& state) { run (state, true, 1.0); }

// Rates 1/16 and 1/64 in blocks of 512 samples.
BENCHMARK (SequencerFreeRunning)->Arg (9)->Arg (13)->Unit (benchmark::kMicrosecond);
BENCHMARK (SequencerFollowingTransport)->Arg (9)->Arg (13)->Unit (benchmark::kMicrosecond);
BENCHMARK (SequencerFollowingALoop)->Arg (9)->Arg (13)->Unit (benchmark::kMicrosecond);
} // namespace
