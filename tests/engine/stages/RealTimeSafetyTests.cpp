/*
 * Builds the generator, mixer, control and sample-and-hold stages on one shared StageHost and
 * drives them for 200 sub-blocks in the order a voice would, inside a ScopedAllocationCheck. The
 * test expects no allocation and no deallocation during that loop. Parameter changes are written
 * on the host before the check starts. The stages' queue drains inside the loop then deliver those
 * changes, so their handlers are counted too. The closing checks confirm the tuning, the repeat
 * flag and a non-silent filter output, which shows the zero counts come from real work and not
 * from skipped paths.
 */
#include "StagesTestSupport.h"

#include "engine/ZD_ControlStage.h"
#include "engine/ZD_GeneratorStage.h"
#include "engine/ZD_MixerStage.h"
#include "engine/ZD_SampleHoldStage.h"
#include "parameters/ParameterIDs.h"
#include "parameters/StateNodes.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using namespace vellix::test::stages;
namespace ids = ParameterIDs;

// Everything the voice asks of its stages on the audio thread: drains with handlers running
// and modulators moving, note events, tempo and tuning changes, filtering, oscillators,
// envelope and sampling.
TEST (StagesRealTimeSafety, NoStageAllocatesWhileProcessing)
{
    StageHost host;
    auto userState = std::make_shared<juce::ValueTree> (Constants::StateNodes::UserStateNode);
    VintageMod vintage { 1 };

    ZD_GeneratorStage generator { host.state(), userState, host.xmodUnit, vintage };
    ZD_MixerStage mixer { host.state(), host.xmodUnit };
    ZD_ControlStage control { host.state(), host.lfoUnit };
    ZD_SampleHoldStage sampleHold { host.state(), host.xmodUnit };

    // The generator runs at twice the host rate, so its oscillators and noise fill 2 * subBlock
    // samples each block. The filter takes those samples and decimates them to subBlock host-rate
    // samples.
    generator.setSampleRate (2.0f * (float) hostRate);
    mixer.setSampleRate ((float) hostRate);
    control.setSampleRate ((float) hostRate);
    sampleHold.setSampleRate ((float) hostRate);

    for (Vellix_AudioProcessorBase* stage : std::initializer_list<Vellix_AudioProcessorBase*> { &generator, &mixer, &control, &sampleHold })
        stage->setBuffers (*host.bank);

    // Without this call the sample-and-hold input stays at the constant 0.5; after it, the stage
    // samples the noise itself.
    sampleHold.refreshInputScaling();
    host.lfoUnit.set_is_synced (true);

    // Changes made on the message thread before the blocks that take them.
    for (const auto& id : { ids::VCFFreq, ids::VCO1PulseWidth, ids::ADSRAttack, ids::LFOFreq })
        host.set (id + zandrel::XModParameterIDs::LfoDepth, 0.5f);

    host.set (ids::VCFFreq, 2000.0f);
    host.set (ids::VCFResonance, 0.8f);
    host.set (ids::VCFEnvModDepth, 0.5f);
    host.set (ids::VCAVelo, 1.0f);
    host.set (ids::ADSRRepeat, 0.0f);
    host.set (ids::LFOSync, 1.0f);
    host.set (ids::NoiseType, 1.0f);
    host.set (ids::Unison, 1.0f);
    // 442 is the tuning that the final check expects to find in core.tuning.
    userState->setProperty (Constants::StateNodes::GlobalTuning, 442, nullptr);
    // Calling the listener here, before the check is created, keeps whatever this handler does
    // outside the counted scope.
    generator.valueChanged (&vintage.vintageValue);

    auto& m = mixer.mixerStage;
    auto& core = generator.core;
    // The oscillator and noise blocks write 16-bit samples into these buffers; the mix below
    // divides the saw by 16384 to turn it into floats.
    auto* saw = reinterpret_cast<short*> (core.vco1SawBuffer);
    auto* pulse = reinterpret_cast<short*> (core.vco1PulseBuffer);
    auto* subSaw = reinterpret_cast<short*> (core.subSawBuffer);
    auto* subPulse = reinterpret_cast<short*> (core.subPulseBuffer);

    // Every heap call on this thread from here until the end of the scope is counted.
    vellix::test::ScopedAllocationCheck check;

    for (int block = 0; block < 200; ++block)
    {
        // On blocks 0, 50, 100 and 150, keys 60 to 63 start and the tempo is set to 100, 150, 200
        // and 250 BPM. Each change happens inside the counted loop.
        if (block % 50 == 0)
        {
            for (Vellix_XModdedProcessor* stage : { (Vellix_XModdedProcessor*) &generator, (Vellix_XModdedProcessor*) &mixer, (Vellix_XModdedProcessor*) &control, (Vellix_XModdedProcessor*) &sampleHold })
                stage->noteOn (60 + block / 50, 0.8f);

            control.adsr.note_on();
            host.lfoUnit.set_tempo (100.0 + block);
        }

        // Blocks 25, 75, 125 and 175 release the note, so both the attack and the release paths
        // run.
        if (block % 50 == 25)
        {
            mixer.noteOff();
            control.adsr.note_off();
        }

        // The queues are drained before anything reads the flags or the values they set, such as
        // lfoRateDirty or the pending pitch and filter updates.
        control.processParameterChangeQueue (subBlock);
        generator.processParameterChangeQueue (subBlock);
        sampleHold.processParameterChangeQueue (subBlock);
        mixer.processParameterChangeQueue (subBlock);

        if (control.lfoRateDirty)
            control.updateLfoIncrements();

        control.adsr.process_block (control.adsrBuffer, subBlock);

        if (generator.takePitchModUpdate())
        {
            // The pitch modulation takes the last envelope sample of this sub-block, scaled by the
            // envelope gain and the VCO envelope depth.
            core.modPitch = (int) (control.adsrBuffer[subBlock - 1] * generator.pitchModGains.gainEnv * core.vcoEnvDepth);
            core.compute_and_update_vco_1_final_pitch();
            core.compute_and_update_vco_3_final_pitch();
        }

        generator.vcoTuneCallback (0, 0.25f);
        core.update_pulse_width();
        core.vco1.process_block (saw, pulse, 2 * subBlock);
        core.sub.process_block (subSaw, subPulse, 2 * subBlock);
        core.render_noise (core.noiseBuffer, 2 * subBlock);
        // A new value is sampled every 8th block; the blocks in between hold it.
        sampleHold.sample (subBlock, block % 8 == 0);

        if (mixer.takeFilterModUpdate())
            m.modulationExponent = control.adsrBuffer[subBlock - 1] * mixer.envCutoffAmount;

        // Only the saw feeds the filter, scaled so that 16384 maps to 1.0.
        for (int i = 0; i < 2 * subBlock; ++i)
            m.mixBuffer[i] = (float) saw[i] / 16384.0f;

        m.updateCutoff (subBlock);
        m.filter.process (m.mixBuffer, m.filterOutputBuffer, 2 * subBlock);
        m.filter.decimate (m.filterOutputBuffer, m.outputBuffer, subBlock);
    }

    // Both counts must be zero. A free counts as much as an allocation.
    EXPECT_EQ (check.allocations(), 0u);
    EXPECT_EQ (check.deallocations(), 0u);

    // The work really happened.
    EXPECT_FLOAT_EQ (core.tuning.load(), 442.0f);
    EXPECT_TRUE (control.repeatFree);
    // Only the first subBlock samples are measured, which is the host-rate output of the last
    // block.
    EXPECT_GT (vellix::test::stages::rmsOf (std::vector<float> (m.outputBuffer, m.outputBuffer + subBlock), 0, subBlock), 0.0);
}
} // namespace
