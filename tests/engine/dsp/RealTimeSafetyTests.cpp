/*
 * Checks that the oscillator stage, the mixing helpers, the biquad, the two decimators, the filter
 * model and the switch crossfade run without touching the heap. Every object and buffer is built
 * before the allocation check starts. The loop then runs 100 blocks that vary pitch, pulse width
 * and the crossfade selection while each primitive processes. A sample-rate change and a model
 * reset after the loop fall under the same check, so any allocation or free fails the test.
 */
#include "engine/BasicMixing.h"
#include "engine/Biquad.h"
#include "engine/Downsampler2x.h"
#include "engine/GeneratorStage.h"
#include "engine/IFilter2PoleType1.h"
#include "engine/PolyphaseIir2Designer.h"
#include "engine/SwitchCrossfade.h"

#include "DspTestHelpers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zandrel::ohm::dsp;

TEST (DspPrimitives, NothingAllocatesWhileProcessing)
{
    // Everything that may allocate is built first, as a voice does before audio starts.
    GeneratorStage core;
    dsptest::setOscillatorRate (core, 96000.0f);
    core.noiseGen.set_sample_freq (96000.0f);

    std::vector<double> coefs;
    // The coefficients are computed before counting starts, but the loop hands this same vector to
    // set_coefs on every block, so that call is counted too.
    PolyphaseIir2Designer::compute_coefs (coefs, 0.01);
    Downsampler2x<8> decimator;
    Downsampler2x<3> lightDecimator;

    IFilter2PoleType1::Ptr model (IFilter2PoleType1::create (IFilter2PoleType1::Model));
    SwitchCrossfade fade;
    Biquad biquad;

    std::vector<short> saw (128), pulse (128), subSaw (128), subPulse (128);
    std::vector<float> noise (128), mix (128), host (64), in (256), out (256), controls (64, 0.2f);

    // Allocations and deallocations are counted from here until the expectations at the end.
    vellix::test::ScopedAllocationCheck check;

    for (int block = 0; block < 100; ++block)
    {
        // Pitch rises 1 Hz per block (110 to 209 Hz) and the modulation by 100, so each block's
        // pitch computation gets new inputs.
        core.notePitch = dsptest::pitchForHz (110.0 + block);
        core.modPitch = block * 100;
        core.compute_and_update_vco_1_final_pitch();
        core.compute_and_update_vco_3_final_pitch();
        core.pwMod = 0.002f * float (block);
        core.update_pulse_width();

        core.vco1.process_block (saw.data(), pulse.data(), 128);
        core.sub.process_block (subSaw.data(), subPulse.data(), 128);
        core.render_noise (noise.data(), 128);

        BasicMixing::copy_1_1_vlrauto (mix.data(), noise.data(), 128, 0.5f, 0.6f);
        BasicMixing::mix_1_1_vlrauto (mix.data(), noise.data(), 128, 0.25f, 0.25f);
        biquad.process_block (mix.data(), 128);

        decimator.set_coefs (coefs);
        lightDecimator.set_coefs (coefs);
        decimator.process_block (host.data(), mix.data(), 64);
        lightDecimator.process_block (host.data(), mix.data(), 64);

        model->setDrive (-5.5f);
        model->setVolume (-1.85f);
        model->setMix (1.0f, 0.0f, 0.0f);
        model->process (in.data(), out.data(), controls.data(), controls.data(), 64);

        // Alternating between 0 and 1 requests a new selection on every block.
        fade.select (block % 2);
        fade.process (64);
    }

    // These state changes outside the loop are also held to the no-allocation rule.
    core.noiseGen.set_sample_freq (88200.0f);
    model->reset();

    EXPECT_EQ (check.allocations(), 0u);
    EXPECT_EQ (check.deallocations(), 0u);
}
