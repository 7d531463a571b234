// Everything the audio thread calls on the envelopes and the LFO runs without touching the heap.
#include "parameters/AdsrLin.h"
#include "engine/AdsrRC.h"
#include "engine/ExpSegment.h"
#include "parameters/LfoModule.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>

using namespace zandrel::ohm::dsp;

TEST (ModulatorRealTimeSafety, ProcessingAndReconfiguringNeverAllocate)
{
    AdsrRC rc;
    AdsrLin lin;
    ExpSegment ramp;
    LfoModule lfo, spare;
    std::array<float, 256> buffer {};

    // Every object is built before the check starts, so only the calls below are counted: note
    // changes, block processing, parameter changes and, for the LFO, each shape's setup, ticking
    // and clearing.
    vellix::test::ScopedAllocationCheck check;

    rc.set_sample_freq (48000.0f);
    rc.note_on();
    rc.process_block (buffer.data(), (std::int64_t)buffer.size());
    rc.set_attack_time (0.2f);
    rc.set_decay_time (0.3f);
    rc.set_sustain_level (0.4f);
    rc.set_release_time (0.5f);
    rc.note_off();
    rc.process_block (buffer.data(), (std::int64_t)buffer.size());

    lin.note_on();
    for (int i = 0; i < 1000; ++i)
        lin.tick();
    lin.note_off();

    ramp.start (0.5f);
    ramp.advance (100);

    lfo.set_sample_freq (48000.0f);
    lfo.set_snh (0.1f);
    lfo.set_smooth (0.2f);

    // The loop runs one past the last shape number, so switching to an unknown shape number must
    // also stay off the heap.
    for (int type = 0; type <= LfoModule::numShapes; ++type)
    {
        lfo.set_type (type);
        lfo.set_period (0.05f);
        lfo.set_variation (0, 0.3f);
        lfo.set_variation (1, 0.7f);
        lfo.set_phase (0.25);
        lfo.tick (32);
        lfo.tick (10000);
        lfo.clear_buffers();
        buffer[0] = lfo.get_val();
    }

    // Copy assignment must also bring spare's shape across without allocating, even though spare
    // started on a different shape.
    spare = lfo;

    EXPECT_EQ (check.allocations(), 0u);
    EXPECT_EQ (check.deallocations(), 0u);
}
