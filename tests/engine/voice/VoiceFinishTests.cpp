// Voices rendered up to their filters, whose filters then ran side by side, are finished
// together in one pass. The output must be, bit for bit and clear mark included, what
// finishing each voice into its scratch buffers and adding those one voice after another
// gives: the first voice that sounds into a buffer marked clear is copied into the left
// channel, the voices are summed in their order, silent voices add nothing.

#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace vellix::test::voice;

namespace
{
struct FinishCase
{
    const char* name;
    int numVoices;
    std::set<int> silent; // voices without a note
    bool clearBuffer; // else the buffer holds earlier sound
};

void PrintTo (const FinishCase& c, std::ostream* os) { *os << c.name; }

/** Several voices on one host, as the synthesiser's voices share theirs. */
struct VoicesRig : VoiceRig
{
    explicit VoicesRig (int numVoices)
    {
        setPlainSaw();
        set ("VCFFreq", 1200.0f);
        set ("VCFResonance", 0.8f);
        set ("LFOFreq", 6.3f);
        set ("VCFLfoModDepth", 0.5f);

        for (int i = 0; i < numVoices; ++i)
        {
            voices.push_back (std::make_unique<PelmontVoice> (i, *bank, host->state, userState, xmodUnit, lfoUnit, lastAllocated, sequencer));
            voices.back()->ownerVoice = &owner;
            voices.back()->setSampleRate ((float) hostRate);
        }

        set ("PanSpread", 1.0f);
    }

    std::vector<std::unique_ptr<PelmontVoice>> voices;
};

class VoicesFinishedTogether : public ::testing::TestWithParam<FinishCase>
{
};

TEST_P (VoicesFinishedTogether, AddAsTheirScratchBuffersAddedOneAfterAnother)
{
    const auto& c = GetParam();
    VoicesRig rig (c.numVoices);
    const zandrel::ScopedAudioThread audioThread;

    for (int i = 0; i < c.numVoices; ++i)
        if (c.silent.count (i) == 0)
            rig.voices[(size_t) i]->noteOn (50 + 3 * i, 1.5f);

    std::vector<PelmontVoice*> voices;
    std::vector<FilterLane> lanes;

    for (auto& v : rig.voices)
        voices.push_back (v.get());

    // Blocks whose lengths leave a few samples past the last whole vector.
    auto sounded = false;

    for (const auto n : { 300, 64, 13, 1024, 7, 200 })
    {
        lanes.clear();

        for (auto* voice : voices)
        {
            voice->renderUpToFilter (n);

            if (const auto* lane = voice->pendingFilterLane())
                lanes.push_back (*lane);
        }

        processFilterLanes (lanes.data(), (int) lanes.size());

        juce::AudioBuffer<float> expected (2, n), heard (2, n);

        for (auto* buffer : { &expected, &heard })
        {
            buffer->clear();

            if (! c.clearBuffer)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer->setSample (ch, i, i % 3 == 0 ? -0.0f : 0.02f * (float) ((i + ch) % 7) - 0.05f);
        }

        for (auto* voice : voices)
        {
            voice->finishBlock();

            if (! voice->producedSilence())
            {
                expected.addFrom (0, 0, voice->renderedLeft(), n);
                expected.addFrom (1, 0, voice->renderedRight(), n);
            }
        }

        auto* left = const_cast<float*> (heard.getReadPointer (0));
        auto* right = const_cast<float*> (heard.getReadPointer (1));
        const auto anySounded = PelmontVoice::finishBlocks (voices.data(), (int) voices.size(), left, right, heard.hasBeenCleared());

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (heard.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) n), 0)
                << "channel " << ch << ", block of " << n;

        EXPECT_EQ (anySounded, c.clearBuffer ? ! expected.hasBeenCleared() : c.silent.size() < (size_t) c.numVoices)
            << "block of " << n;
        sounded = sounded || anySounded;
    }

    EXPECT_EQ (sounded, c.silent.size() < (size_t) c.numVoices);
}

INSTANTIATE_TEST_SUITE_P (
    Voices, VoicesFinishedTogether,
    ::testing::Values (
        FinishCase { "OneIntoAClearedBuffer", 1, {}, true },
        FinishCase { "TwoIntoAClearedBuffer", 2, {}, true },
        FinishCase { "TwoTheFirstSilentIntoAClearedBuffer", 2, { 0 }, true },
        FinishCase { "ThreeOneSilentOntoSound", 3, { 1 }, false },
        FinishCase { "SixIntoAClearedBuffer", 6, {}, true },
        FinishCase { "SixTwoSilentOntoSound", 6, { 2, 5 }, false },
        FinishCase { "EightTheFirstSilentIntoAClearedBuffer", 8, { 0 }, true },
        FinishCase { "NineIntoAClearedBuffer", 9, {}, true },
        FinishCase { "NineTheFirstEightSilentIntoAClearedBuffer", 9, { 0, 1, 2, 3, 4, 5, 6, 7 }, true },
        FinishCase { "AllSilent", 4, { 0, 1, 2, 3 }, true }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
