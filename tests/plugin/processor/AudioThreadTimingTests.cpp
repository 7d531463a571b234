#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"

#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;

// 120 BPM, rate "1/16" (a quarter beat) at 48 kHz: 6000 samples per step.
constexpr int stepLength = 6000;

/** Renders on a thread of its own while the message thread sits idle, as an offline bounce
    or a busy interface leaves it: whatever the audio thread needs must reach it without a
    timer or an asynchronous update running in between. */
class AudioThreadAlone : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();

        // A dry, plain voice whose level rises within a few samples of its start and falls
        // to silence well before the next step.
        setPlain (ids::SawAmp, 1.0f);
        setPlain (ids::ADSRSustain, 1.0f);
        setPlain (ids::ADSRAttack, 0.0f);
        setPlain (ids::ADSRRelease, 0.0f);
        setPlain (ids::DelayState, 0.0f);
        setPlain (ids::ReverbState, 0.0f);
        setPlain (ids::DistortionState, 0.0f);
        setPlain (ids::SequencerRate, 9.0f);

        for (int step = 0; step < 16; ++step)
            setPlain (ids::StepVelocities[(size_t) step], 100.0f);

        setPlain (ids::SeqArpMode, 0.0f);
        p().getProcessorState().setProperty (SN::SequencerPlayMode, 1, nullptr);
        playHead.info.setBpm (120.0);

        // Whatever the message thread still has to say about the settings above is said now,
        // before the audio thread is left alone.
        render (256, 256);
        deliverToMessageThread();
        render (stepLength * 2, 256);
    }

    /** Renders blocks of blockSize on another thread; the message loop does not run. */
    juce::AudioBuffer<float> renderAlone (int numSamples, int blockSize, const juce::MidiBuffer& events = {})
    {
        juce::AudioBuffer<float> out;
        std::thread audioThread ([&]
                                 { out = render (numSamples, blockSize, events); });
        audioThread.join();
        return out;
    }

    /** Sample indices where the output leaves a silence of at least minimumGap samples. */
    static std::vector<int> onsets (const juce::AudioBuffer<float>& out, int minimumGap = 1000)
    {
        std::vector<int> found;
        int quiet = minimumGap; // the run starts after silence

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            if (std::abs (out.getSample (0, i)) > 1.0e-5f)
            {
                if (quiet >= minimumGap)
                    found.push_back (i);

                quiet = 0;
            }
            else
            {
                ++quiet;
            }
        }

        return found;
    }

    /** Steps follow the host, whose transport starts at sample 0 of the next render: the
        step grid is then the render's own sample grid. */
    void startTransportAtZero()
    {
        playHead.stop();
        render (4096, 256);
        playHead.play (0.0, 0);
    }
};
} // namespace

TEST_F (AudioThreadAlone, StepNotesStartOnTheirOwnSampleWhateverTheHostBlockSize)
{
    struct Case
    {
        float swing;
        int blockSize;
    };

    const Case cases[] = { { 0.0f, 64 }, { 0.0f, 256 }, { 0.0f, 1024 }, { 0.0f, 4096 }, { 0.6f, 64 }, { 0.6f, 256 }, { 0.6f, 1024 }, { 0.6f, 4096 } };

    // The offset of an onset from its step: the same for every step and every block size when
    // steps start on their sample.
    std::optional<int> firstOffset;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("swing " + std::to_string (c.swing) + ", block " + std::to_string (c.blockSize));
        setPlain (ids::SequencerSwing, c.swing);
        startTransportAtZero();
        const auto out = renderAlone (stepLength * 8, c.blockSize);
        const auto found = onsets (out);
        ASSERT_GE (found.size(), 8u);

        // Swung pairs: the even step on the grid of two steps, the odd one later by a third of
        // the swing of one step.
        const auto swingOffset = (int) ((double) c.swing * stepLength / 3.0);

        // The first step wakes a voice that has gone silent: it keeps the same time as the
        // steps that find it awake.
        for (int k = 0; k < 8; ++k)
        {
            const auto grid = k * stepLength + ((k % 2 == 1) ? swingOffset : 0);
            const auto offset = found[(size_t) k] - grid;

            if (! firstOffset)
                firstOffset = offset;

            EXPECT_NEAR (offset, *firstOffset, 1) << "step " << k;
        }
    }

    ASSERT_TRUE (firstOffset.has_value());
    EXPECT_LT (*firstOffset, 32);
}

TEST_F (AudioThreadAlone, AHostTempoChangeMovesTheNextStepToTheNewSpacing)
{
    startTransportAtZero();
    const auto before = renderAlone (stepLength * 4, 256);
    ASSERT_GE (onsets (before).size(), 3u);

    // 60 BPM: the steps lie twice as far apart, at once.
    playHead.info.setBpm (60.0);
    const auto after = renderAlone (stepLength * 10, 256);
    const auto found = onsets (after);
    ASSERT_GE (found.size(), 3u);

    for (size_t k = 1; k + 1 < found.size(); ++k)
        EXPECT_NEAR (found[k + 1] - found[k], 2 * stepLength, 1) << "interval " << k;
}

TEST_F (AudioThreadAlone, ThePedalsReleaseSilencesAReleasedNoteWithinABlockPlusItsRelease)
{
    setPlain (ids::SeqArpMode, 1.0f);
    render (256, 256);
    deliverToMessageThread();

    constexpr int blockSize = 512;
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    events.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 100);
    events.addEvent (juce::MidiMessage::noteOff (1, 60), 4000);
    constexpr int pedalUp = 12000;
    events.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), pedalUp);

    const auto out = renderAlone (48000, blockSize, events);

    // Held by the pedal after the key went up.
    EXPECT_GT (rms (out, 8000, 2000), 0.01f);

    // The release is set to its shortest: a block and a few milliseconds later it is silent.
    const auto silentFrom = pedalUp + blockSize + 2400;
    EXPECT_LT (out.getMagnitude (0, silentFrom, 48000 - silentFrom), 1.0e-4f);
}

TEST_F (AudioThreadAlone, ValuesTheAudioThreadWritesReachTheHostFromTheMessageThread)
{
    /** Counts change messages, and those that arrive off the message thread. */
    struct Recorder final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            ++calls;

            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++offMessageThread;
        }

        void parameterGestureChanged (int, bool) override { }

        std::atomic<int> calls { 0 }, offMessageThread { 0 };
    };

    struct Case
    {
        const char* name;
        juce::String written; // the parameter the audio thread writes
        std::function<void()> prepare; // on the message thread, before rendering
        juce::MidiBuffer events; // rendered on the audio thread
        float expected; // its normalised value after the block
    };

    juce::MidiBuffer learnt;
    learnt.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 10);

    const Case cases[] = {
        { "a learnt controller", ids::VCFResonance, [this]
          {
              setPlain (ids::VCFResonance, 0.0f);
              auto& store = p().getMidiCCManager();
              store.setFocussedParam (ids::VCFResonance);
              store.createMapping (20);
          },
          learnt, 1.0f },
        // Host automation off the message thread: the engine resolves the pair in the block.
        { "unison switched off by the poly keyboard mode", ids::Unison, [this]
          {
              setPlain (ids::KeyboardMode, 0.0f);
              setPlain (ids::Unison, 1.0f);
              render (256, 256);
              std::thread ([this]
                           { setPlain (ids::KeyboardMode, 3.0f); })
                  .join();
          },
          {},
          0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.prepare();
        deliverToMessageThread();

        Recorder recorder;
        auto& written = parameter (c.written);
        written.addListener (&recorder);

        renderAlone (1024, 256, c.events);

        // Taken at once on the audio thread; no listener has been called there.
        EXPECT_FLOAT_EQ (written.getValue(), c.expected);
        EXPECT_EQ (recorder.calls.load(), 0);

        deliverToMessageThread();
        EXPECT_EQ (recorder.calls.load(), 1);
        EXPECT_EQ (recorder.offMessageThread.load(), 0);
        written.removeListener (&recorder);
    }
}
} // namespace vellix::test
