/*
 * Checks that processBlock takes no heap allocation, lock or counted system call from its very
 * first block, in several keyboard, sequencer and arpeggiator set-ups. SetUp chooses the
 * scenario's modes, turns on effects and modulation and learns controllers 20 and 21, then runPass
 * drives 400 blocks of random length with seeded random MIDI, automation, tempo and transport
 * changes. Counting covers only the processBlock call itself; automation, keyboard presses and
 * message-thread turns happen around it, as a host would do them. A separate test confirms the
 * counters really see a lock, a shared lock, a timed wait, an allocation and a posted message, and
 * every test skips when counting is unavailable.
 */
#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <shared_mutex>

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
    // Defaults to 0, so only a scenario naming a play mode changes it.
    int playMode = 0;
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
        // The tail-off setting lives in the user state and is the inverse of hardStop; the play
        // mode goes into the processor state.
        p().getUserState().setProperty (SN::TailOffOnTransportStop, ! s.hardStop, nullptr);
        p().getProcessorState().setProperty (SN::SequencerPlayMode, s.playMode, nullptr);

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
        // These ids are formed by appending a suffix to a parameter's id, and setPlain throws if
        // the result names no parameter.
        setPlain (ids::OutputAmp + "LfoDepth", 0.3f);
        setPlain (ids::DelayAmount + "EnvAmp", 0.5f);

        // Controllers learnt onto a parameter and onto a target that is not one.
        auto& store = p().getMidiCCManager();
        // Each mapping goes to the target focussed just before it; runPass later sends controllers
        // 20 and 21 on channel 1.
        store.setFocussedParam (ids::VCFResonance);
        store.createMapping (20);
        store.setFocussedParam (SN::KeyboardHold.toString());
        store.createMapping (21);

        // A tempo is set up front so transport starts in runPass have one to advance by.
        playHead.info.setBpm (120.0);
    }

    struct Counts
    {
        std::size_t allocations = 0, locks = 0, systemCalls = 0;
    };

    /** One pass of a few seconds, from the first block on, with notes (the first block
        releases one), wheels, pedals, controllers, system exclusive messages, program
        changes, keys on both on-screen keyboards, automation, tempo changes, transport
        starts (one after a count-in), locates and stops. The message thread turns now and
        then, as it does in a host. */
    Counts runPass (int seed)
    {
        // The same seed always yields the same pass, so a failure can be replayed.
        juce::Random random (seed);
        // Made at the largest block size once; later setSize calls avoid reallocating because n
        // never exceeds 512.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        Counts counts;
        auto& all = p().getParameters();

        std::vector<juce::uint8> sysEx (300);

        // Bytes stay in 0..127, the range of MIDI data bytes; each message later takes 1 to 300 of
        // them.
        for (auto& byte : sysEx)
            byte = (juce::uint8) random.nextInt (128);

        for (int blockIndex = 0; blockIndex < 400; ++blockIndex)
        {
            // n lies in 1..512, so every nextInt (n) offset falls inside the block; in block 0 the
            // note-off at n - 1 releases the first note in that same block.
            const auto n = 1 + random.nextInt (512);
            buffer.setSize (2, n, false, false, true);
            midi.clear();

            if (blockIndex == 0)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), n - 1);
                midi.addEvent (juce::MidiMessage::programChange (1, 3), 0);
            }

            if (blockIndex % 3 == 0)
                midi.addEvent (juce::MidiMessage::createSysExMessage (sysEx.data(), 1 + random.nextInt ((int) sysEx.size())), random.nextInt (n));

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

                // Record and the three mode parameters are left alone, so each scenario keeps the
                // modes SetUp gave it.
                if (id != ids::Record && id != ids::SeqArpMode && id != ids::KeyboardMode && id != ids::Unison)
                    param->setValueNotifyingHost (random.nextFloat());
            }

            // Every 40 blocks the tempo jumps to a whole value from 90 to 149 BPM.
            if (blockIndex % 40 == 0)
                playHead.info.setBpm (90.0 + random.nextInt (60));

            // Once from a count-in; a locate back while it plays.
            if (blockIndex % 100 == 10)
                playHead.play (blockIndex == 210 ? -0.25 : (double) blockIndex, (juce::int64) blockIndex * 512);
            else if (blockIndex % 100 == 40)
                playHead.info.setPpqPosition (playHead.info.getPpqPosition().orFallback (0.0) - 0.3);
            else if (blockIndex % 100 == 60)
                playHead.stop();

            // Keys on the editor's keyboard and on the browser's audition button.
            if (blockIndex % 9 == 4)
                p().getKeyboardState().noteOn (1, 40 + random.nextInt (40), 0.7f);
            else if (blockIndex % 9 == 8)
                p().getKeyboardState().allNotesOff (1);

            // The audition key 60 goes down on blocks 5, 36, 67 and so on and up on blocks 20, 51,
            // 82 and so on.
            if (blockIndex % 31 == 5)
                p().getPatchManager().auditionKeyboardState.noteOn (1, 60, 0.5f);
            else if (blockIndex % 31 == 20)
                p().getPatchManager().auditionKeyboardState.noteOff (1, 60, 0.0f);

            {
                const ScopedAllocationCheck allocationCheck;
                const ScopedLockCheck lockCheck;
                p().processBlock (buffer, midi);
                // Deallocations count as much as allocations, so freeing memory in the audio
                // thread fails the test too.
                counts.allocations += allocationCheck.allocations() + allocationCheck.deallocations();
                counts.locks += lockCheck.locks();
                counts.systemCalls += lockCheck.systemCalls();
            }

            // The play head advances after the block, as render does.
            if (playHead.info.getIsPlaying())
                advancePlayHead (n);

            // Every 20th block pumps the message thread, so work handed off by processBlock is
            // taken in mid-pass.
            if (blockIndex % 20 == 19)
                deliverToMessageThread();
        }

        return counts;
    }
};
} // namespace

TEST_P (RealTimeSafety, ProcessBlockNeitherAllocatesNorLocksFromItsFirstBlock)
{
    if (! ScopedLockCheck::isCounting() || ! ScopedAllocationCheck::isCounting())
        GTEST_SKIP() << "sanitizer build: locks, allocations and system calls cannot be counted here";

    const auto counts = runPass (2);
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
    EXPECT_EQ (counts.systemCalls, 0u);

    // After the pass the processor still renders finite samples.
    const auto out = render (4096, 256);
    EXPECT_TRUE (check (out).finite);
}

// Keyboard modes run from 0 to 3 across the scenarios; the last one repeats PolySeq with play mode
// 1.
INSTANTIATE_TEST_SUITE_P (Modes, RealTimeSafety,
                          ::testing::Values (Scenario { "MonoSeq", 0, 0, false, false },
                                             Scenario { "LegatoArp", 1, 2, false, true },
                                             Scenario { "DuoOff", 2, 1, false, false },
                                             Scenario { "PolySeq", 3, 0, false, true },
                                             Scenario { "UnisonArp", 0, 2, true, false },
                                             Scenario { "PolySeqFollowingTheHost", 3, 0, false, true, 1 }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace vellix::test

namespace vellix::test
{
// Checks the counters themselves, so a pass above that counts nothing means nothing was done, not
// that nothing was seen.
TEST (RealTimeSafetyChecks, SeeTheLocksAndAllocationsTheyAreThereToCatch)
{
    if (! ScopedLockCheck::isCounting() || ! ScopedAllocationCheck::isCounting())
        GTEST_SKIP() << "sanitizer build: nothing is counted";

    // Built before the counters start, so their construction is not counted.
    juce::CriticalSection section;
    std::shared_mutex readWrite;
    juce::WaitableEvent event;
    const ScopedLockCheck locks;
    const ScopedAllocationCheck allocations;

    {
        const juce::ScopedLock held (section);
        juce::MidiMessage sysEx (juce::MidiMessage::createSysExMessage ("0123456789abcdef", 16));
    }

    // Exactly one lock: the ScopedLock; building the system exclusive message must show at least
    // one allocation.
    EXPECT_EQ (locks.locks(), 1u);
    EXPECT_GE (allocations.allocations(), 1u);

    // A wait that times out, a read lock, a posted message: each is seen.
    const auto before = locks.locks();
    // Nothing signals the event, so the wait times out after a millisecond and must still count as
    // a lock.
    event.wait (1);
    EXPECT_GT (locks.locks(), before);

    const auto beforeRead = locks.locks();
    readWrite.lock_shared();
    readWrite.unlock_shared();
    EXPECT_EQ (locks.locks(), beforeRead + 1);

    // Posting to the message thread must register at least one system call.
    juce::MessageManager::callAsync ([] {});
    EXPECT_GE (locks.systemCalls(), 1u);
}
} // namespace vellix::test
