#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "support/AllocationCounter.h"

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;

struct Scenario
{
    const char* name;
    int keyboardMode;
    int seqArpMode;
    bool unison;
    bool hardStop;
};

class RealTimeSafety : public ProcessorFixture, public ::testing::WithParamInterface<Scenario>
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        const auto& s = GetParam();

        setPlain (ids::KeyboardMode, (float) s.keyboardMode);
        setPlain (ids::Unison, s.unison ? 1.0f : 0.0f);
        setPlain (ids::SeqArpMode, (float) s.seqArpMode);
        p().getUserState().setProperty (SN::TailOffOnTransportStop, ! s.hardStop, nullptr);

        for (int step = 0; step < 16; ++step)
            setPlain (ids::StepVelocities[(size_t) step], 90.0f);

        setPlain (ids::SawAmp, 1.0f);
        setPlain (ids::ADSRSustain, 0.7f);
        setPlain (ids::DistortionGain, 0.5f);
        setPlain (ids::DelayAmount, 0.5f);
        setPlain (ids::DelayFeedback, 0.5f);
        setPlain (ids::ReverbMix, 0.4f);

        // Modulation running on the output level and the cutoff.
        setPlain (ids::VCFFreq + "LfoDepth", 0.5f);
        setPlain (ids::OutputAmp + "LfoDepth", 0.3f);
        setPlain (ids::DelayAmount + "EnvAmp", 0.5f);

        // Controllers learnt onto a parameter and onto a target that is not one.
        auto& store = p().getMidiCCManager();
        store.setFocussedParam (ids::VCFResonance);
        store.createMapping (20);
        store.setFocussedParam (SN::KeyboardHold.toString());
        store.createMapping (21);

        playHead.info.setBpm (120.0);
    }

    /** One pass of a few seconds with notes, wheels, pedals, controllers, program changes,
        automation, tempo changes and transport starts and stops. */
    std::size_t runPass (int seed, bool count)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        std::size_t allocations = 0;
        auto& all = p().getParameters();

        for (int blockIndex = 0; blockIndex < 400; ++blockIndex)
        {
            const auto n = 1 + random.nextInt (512);
            buffer.setSize (2, n, false, false, true);
            midi.clear();

            const auto note = 36 + random.nextInt (48);
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + random.nextInt (127))), random.nextInt (n));
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + random.nextInt (48)), random.nextInt (n));
            midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), random.nextInt (n));
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), random.nextInt (n));
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, random.nextInt (128)), random.nextInt (n));
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, random.nextInt (128)), random.nextInt (n));
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, random.nextInt (128)), random.nextInt (n));

            if (blockIndex % 50 == 7)
                midi.addEvent (juce::MidiMessage::programChange (1, random.nextInt (128)), 0);

            // Host automation between blocks (message thread).
            for (int i = 0; i < 4; ++i)
            {
                auto* param = all[random.nextInt (all.size())];
                const auto& id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();

                if (id != ids::Record && id != ids::SeqArpMode && id != ids::KeyboardMode && id != ids::Unison)
                    param->setValueNotifyingHost (random.nextFloat());
            }

            if (blockIndex % 40 == 0)
                playHead.info.setBpm (90.0 + random.nextInt (60));

            if (blockIndex % 100 == 10)
                playHead.play ((double) blockIndex, (juce::int64) blockIndex * 512);
            else if (blockIndex % 100 == 60)
                playHead.stop();

            if (count)
            {
                const ScopedAllocationCheck check;
                p().processBlock (buffer, midi);
                allocations += check.allocations() + check.deallocations();
            }
            else
            {
                p().processBlock (buffer, midi);
            }

            if (playHead.info.getIsPlaying())
                advancePlayHead (n);
        }

        return allocations;
    }
};
} // namespace

TEST_P (RealTimeSafety, ProcessBlockNeitherAllocatesNorFrees)
{
    runPass (1, false); // warm-up: first-use growth happens here, as in a host's first seconds
    runMessageLoop (10); // the message thread catches up, as it does between blocks in a host
    runPass (1, false);

    EXPECT_EQ (runPass (2, true), 0u);

    const auto out = render (4096, 256);
    EXPECT_TRUE (check (out).finite);
}

INSTANTIATE_TEST_SUITE_P (Modes, RealTimeSafety,
                          ::testing::Values (Scenario { "MonoSeq", 0, 0, false, false },
                                             Scenario { "LegatoArp", 1, 2, false, true },
                                             Scenario { "DuoOff", 2, 1, false, false },
                                             Scenario { "PolySeq", 3, 0, false, true },
                                             Scenario { "UnisonArp", 0, 2, true, false }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace vellix::test
