// Whether the sequence runs in each play mode with its keys held, latched by the keyboard hold,
// or released, also when the play mode is turned with the keys where they are.

#include "ProcessorTestSupport.h"

#include "parameters/ParameterIDs.h"

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;
namespace ids = ParameterIDs;

enum class Keys
{
    held, // the key stays down
    released, // down and up, hold off
    latchedByHold, // down and up with the hold on
    newlyLatched, // latched by the hold, then after the turn latched again
    latchedAfterItsStep, // played and let go, then latched by the hold on the note its step left in a voice
    heldAsHoldGoesOff, // down with the hold on, the hold released while it stays down
    latchedAsHoldGoesOff // latched by the hold, then the hold released
};

struct KeyCase
{
    const char* name;
    int modeWhenKeysCome; // the play mode the keys are played in
    int mode; // the play mode turned to afterwards (the same: not turned)
    Keys keys;
    bool transport;
    bool runs;
};

void PrintTo (const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlayModeKeys : public ProcessorFixture,
                     public ::testing::WithParamInterface<std::tuple<KeyCase, bool>>
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        setPlain (ids::SawAmp, 1.0f);
        setPlain (ids::SequencerLength, 8.0f);
        setPlain (ids::SequencerRate, 12.0f); // 1/48: 2000 samples a step at 120 BPM

        for (size_t i = 0; i < 16; ++i)
        {
            setPlain (ids::StepNotes[i], 60.0f + (float) i);
            setPlain (ids::StepVelocities[i], 100.0f);
        }

        setPlain (ids::SeqArpMode, 0.0f);
    }

    void setPlayMode (int mode)
    {
        p().getProcessorState().setProperty (SN::SequencerPlayMode, mode, nullptr);
        render (blockSize, blockSize);
    }

    void setHold (bool on)
    {
        p().getKeyboardHoldValue().setValue (on ? 1 : 0);
        render (blockSize, blockSize);
    }

    void key (int note, bool down)
    {
        juce::MidiBuffer events;
        events.addEvent (down ? juce::MidiMessage::noteOn (1, note, 0.8f) : juce::MidiMessage::noteOff (1, note), 0);
        render (blockSize, blockSize, events);
    }

    /** How many steps start (light up) while rendering numSamples. */
    int stepsStarting (int numSamples)
    {
        int started = 0;
        auto last = p().getSequencer().getLitSteps();

        for (int done = 0; done < numSamples; done += blockSize)
        {
            render (blockSize, blockSize);
            const auto lit = p().getSequencer().getLitSteps();

            if (lit != 0 && lit != last)
                ++started;

            last = lit;
        }

        return started;
    }

    static constexpr int blockSize = 256;
    static constexpr int samplesPerStep = 2000;
};
} // namespace

TEST_P (PlayModeKeys, TheSequenceRunsWhereItsPlayModeSays)
{
    const auto& [c, poly] = GetParam();

    // In Poly a key may meet a voice already sounding its note: a step's.
    setPlain (ids::KeyboardMode, poly ? 3.0f : 0.0f);

    if (c.transport)
    {
        playHead.info.setBpm (120.0);
        playHead.play (0.0, 0);
    }

    setPlayMode (c.modeWhenKeysCome);

    if (c.keys == Keys::latchedAfterItsStep)
    {
        key (60, true);
        key (60, false);
    }

    if (c.keys != Keys::held && c.keys != Keys::released)
        setHold (true);

    key (60, true);

    if (c.keys != Keys::held && c.keys != Keys::heldAsHoldGoesOff)
        key (60, false);

    if (c.mode != c.modeWhenKeysCome)
        setPlayMode (c.mode);

    if (c.keys == Keys::newlyLatched)
    {
        key (60, true);
        key (60, false);
    }

    if (c.keys == Keys::heldAsHoldGoesOff || c.keys == Keys::latchedAsHoldGoesOff)
        setHold (false);

    const auto started = stepsStarting (4 * samplesPerStep);

    if (c.runs)
        EXPECT_GE (started, 3) << "the sequence does not run";
    else
        EXPECT_EQ (started, 0) << "the sequence runs";
}

// Play modes: 0 always, 1 with the host transport, 2 while a key is held, 3 while keys remain
// (latched after release).
const KeyCase keyCases[] = {
    KeyCase { "AlwaysHeld", 0, 0, Keys::held, false, true },
    KeyCase { "AlwaysLatchedByHold", 0, 0, Keys::latchedByHold, false, true },
    KeyCase { "AlwaysReleased", 0, 0, Keys::released, false, true },
    KeyCase { "AlwaysLatchedByHoldTurnedFromKeyHeld", 2, 0, Keys::latchedByHold, false, true },
    KeyCase { "TransportStoppedLatchedByHold", 1, 1, Keys::latchedByHold, false, false },
    KeyCase { "TransportPlayingLatchedByHoldTurnedFromAlways", 0, 1, Keys::latchedByHold, true, true },
    KeyCase { "KeyHeldHeld", 2, 2, Keys::held, false, true },
    KeyCase { "KeyHeldLatchedByHold", 2, 2, Keys::latchedByHold, false, true },
    KeyCase { "KeyHeldReleased", 2, 2, Keys::released, false, false },
    KeyCase { "KeyHeldHeldTurnedFromAlways", 0, 2, Keys::held, false, true },
    KeyCase { "KeyHeldLatchedByHoldTurnedFromAlways", 0, 2, Keys::latchedByHold, false, true },
    KeyCase { "KeyHeldLatchedByHoldTurnedFromLatch", 3, 2, Keys::latchedByHold, false, true },
    KeyCase { "KeyHeldLatchedOnlyByLatchTurnedFromLatch", 3, 2, Keys::released, false, false },
    KeyCase { "KeyHeldNewlyLatched", 0, 2, Keys::newlyLatched, false, true },
    KeyCase { "KeyHeldLatchedAfterItsStep", 2, 2, Keys::latchedAfterItsStep, false, true },
    KeyCase { "KeyHeldHeldAsHoldGoesOff", 2, 2, Keys::heldAsHoldGoesOff, false, true },
    KeyCase { "KeyHeldLatchedAsHoldGoesOff", 2, 2, Keys::latchedAsHoldGoesOff, false, false },
    KeyCase { "LatchHeld", 3, 3, Keys::held, false, true },
    KeyCase { "LatchLatchedByHold", 3, 3, Keys::latchedByHold, false, true },
    KeyCase { "LatchReleased", 3, 3, Keys::released, false, true },
    KeyCase { "LatchHeldTurnedFromAlways", 0, 3, Keys::held, false, true },
    KeyCase { "LatchLatchedByHoldTurnedFromAlways", 0, 3, Keys::latchedByHold, false, true },
    KeyCase { "LatchLatchedByHoldTurnedFromKeyHeld", 2, 3, Keys::latchedByHold, false, true },
    KeyCase { "LatchReleasedTurnedFromAlways", 0, 3, Keys::released, false, false },
    KeyCase { "LatchNewlyLatched", 0, 3, Keys::newlyLatched, false, true },
    KeyCase { "LatchHeldAsHoldGoesOff", 3, 3, Keys::heldAsHoldGoesOff, false, true },
};

INSTANTIATE_TEST_SUITE_P (Cases, PlayModeKeys, ::testing::Combine (::testing::ValuesIn (keyCases), ::testing::Bool()),
                          [] (const ::testing::TestParamInfo<std::tuple<KeyCase, bool>>& info)
                          { return std::string (std::get<0> (info.param).name) + (std::get<1> (info.param) ? "Poly" : "Mono"); });
} // namespace vellix::test
