/*
 * Runs the sequencer through five audio-thread workloads in turn and counts every allocation and
 * deallocation inside each. The workloads are swung steps, a 128-key arpeggio, recording, latched
 * keys, and host following with a tempo change, a loop and a count-in. Settings change on the
 * message thread between workloads, and the deliver or run calls inside each checked scope take
 * them up. At the end some notes must have played, the total count must be zero, and the key list
 * must still use the storage it had at construction.
 */
#include "SequencerTestSupport.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using namespace vellix::test;
namespace ids = ParameterIDs;

TEST (SequencerRealTime, NothingOnTheAudioThreadAllocates)
{
    SequencerRig rig;
    // Summed over all workloads and checked only once, at the end.
    std::size_t allocations = 0;

    // Message-thread changes are made outside; the engine takes them up inside the checks.
    const auto onAudioThread = [&] (auto&& work)
    {
        // The allocation check spans the whole audio-thread scope, so work done on leaving that
        // scope is counted too.
        const ScopedAllocationCheck check;

        {
            const zandrel::ScopedAudioThread audioThread;
            work();
        }

        // Frees count as well as allocations.
        allocations += check.allocations() + check.deallocations();
    };

    // The key list must also keep the block it was given at construction.
    const auto* keyStorage = rig.sequencer->getSequence().keyList.data();
    // A null pointer would make the final storage comparison meaningless, so the test stops here.
    ASSERT_NE (keyStorage, nullptr);

    const auto swungSteps = [&]
    {
        rig.deliver();
        rig.run (20000);
    };

    const auto everyKeyInTheArpeggio = [&]
    {
        rig.deliver();

        // All 128 keys at once: the key list must hold every key without growing.
        for (int note = 0; note < 128; ++note)
            rig.keyOn (note);

        rig.run (20000);

        for (int note = 0; note < 128; ++note)
            rig.keyOff (note);
    };

    const auto recordingWritesHostParameters = [&]
    {
        rig.deliver();

        // Eight short keys for a length of 8; after the last release recording must have ended, as
        // checked once this workload returns.
        for (int note = 60; note < 68; ++note)
        {
            rig.keyOn (note);
            rig.keyOff (note);
        }
    };

    const auto latchedKeys = [&]
    {
        rig.run (10);
        rig.keyOn (60);
        rig.keyOff (60);
        rig.keyOn (62);
        rig.run (20000);
    };

    const auto followingTheHost = [&]
    {
        rig.run (1);
        rig.sequencer->setSongPosition (3.3);
        rig.sequencer->setIsTransportPlaying (true);
        rig.run (20000);

        // Block by block with the song's position, across a tempo change, a loop's jump and a
        // short locate back.
        auto beat = 3.3 + 20000.0 / 22050.0;

        // Position in beats at 22050 samples per beat (120 BPM at 44.1 kHz), starting where the
        // first run of 20000 samples left off.
        for (int block = 0; block < 100; ++block)
        {
            if (block == 40)
                rig.sequencer->setHostTempo (97.0);

            // Block 70 jumps back to beat 1, as a loop would, and block 85 steps back 0.3 beats.
            if (block == 70)
                beat = 1.0;

            if (block == 85)
                beat -= 0.3;

            rig.sequencer->setSongPosition (beat);
            rig.sequencer->setIsTransportPlaying (true);
            rig.deliver();
            rig.run (512);
            // From block 40 the tempo is 97 BPM, about 27278 samples per beat.
            beat += 512.0 / (block >= 40 ? 44100.0 * 60.0 / 97.0 : 22050.0);
        }

        rig.sequencer->setIsTransportPlaying (false);

        // Started again from a count-in, through beat 0.
        for (beat = -0.2; beat < 0.2; beat += 512.0 / (44100.0 * 60.0 / 97.0))
        {
            // Beats from -0.2 up to 0.2, so the song position crosses beat 0 while playing.
            rig.sequencer->setSongPosition (beat);
            rig.sequencer->setIsTransportPlaying (true);
            rig.run (512);
        }

        rig.sequencer->setIsTransportPlaying (false);
        rig.sequencer->resetSequencer();
    };

    rig.set (ids::SeqArpMode, SequencerRig::seq);
    rig.set (ids::SequencerRate, 13.0f);
    rig.set (ids::SequencerSwing, 0.5f);
    rig.fillSteps (16);
    rig.set (ids::SequencerLength, 8.0f);
    rig.sequencer->resetSequencer();
    // Tempo 133 is set outside the check and taken up by the first workload's deliver.
    rig.processorData.setProperty (Constants::StateNodes::GlobalTempo, 133.0, nullptr);
    onAudioThread (swungSteps);

    rig.set (ids::SeqArpMode, SequencerRig::arp);
    onAudioThread (everyKeyInTheArpeggio);

    rig.set (ids::SeqArpMode, SequencerRig::seq);
    rig.set (ids::Record, 1.0f);
    onAudioThread (recordingWritesHostParameters);
    EXPECT_FALSE (rig.sequencer->isRecording());

    // Play mode 3 latches keys, and the later play mode 1 follows the host transport.
    rig.setPlayMode (3);
    onAudioThread (latchedKeys);

    rig.setPlayMode (1);
    onAudioThread (followingTheHost);

    EXPECT_FALSE (rig.log.of (NoteEvent::on).empty());
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (rig.sequencer->getSequence().keyList.data(), keyStorage);
}
} // namespace
