// A voice adds its block straight into the output buffer. The result must be, bit for bit and
// clear mark included, what rendering its stereo pair and adding that with the buffer's own
// addFrom gives: into a buffer marked clear the first sounding block is copied into channel
// 0, a silent block leaves the buffer and its mark alone, and any other channel count than
// two takes left, then right, in channel 0.

#include "SynthTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vellix::test::synth;

namespace
{
struct OutputCase
{
    const char* name;
    int numChannels;
    bool clearBeforeEachBlock; // else the buffer holds earlier sound, -0 among it
    std::vector<int> blockSizes;
    int subBlockSize = 64;
};

void PrintTo (const OutputCase& c, std::ostream* os) { *os << c.name; }

/** Two engines hear the same notes on their first voice; one voice's blocks are added the
    way a voice's stereo pair used to be added, the other's by the voice itself. */
class VoiceOutput : public ::testing::TestWithParam<OutputCase>
{
protected:
    static constexpr int offset = 3; // the block starts inside the buffer

    static void prepare (SynthRig& rig, int subBlockSize)
    {
        rig.setPlainSaw();
        rig.set (ParameterIDs::KeyboardMode, 3.0f);
        rig.set (ParameterIDs::LFOFreq, 4.1f);
        rig.set (ParameterIDs::VCFLfoModDepth, 0.4f);
        rig.set (ParameterIDs::PanSpread, 1.0f);
        rig.prepare();
        rig.settle();

        for (int i = 0; i < 6; ++i)
            rig.voice (i).voice.subBlockSize = subBlockSize;
    }

    static void fill (juce::AudioBuffer<float>& buffer, bool clear, int turn)
    {
        if (clear)
        {
            buffer.clear();
            return;
        }

        // Earlier sound: small values, exact zeros of both signs. Adding a +0 turns -0 into +0.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto k = (i * 7 + ch * 3 + turn) % 5;
                const auto sound = 0.013f * (float) (k - 3) + 1.0e-4f * (float) (i % 11);
                buffer.setSample (ch, i, k == 0 ? -0.0f : (k == 1 ? 0.0f : sound));
            }
    }

    static bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
};

TEST_P (VoiceOutput, AddsAsItsStereoPairAddedWithAddFrom)
{
    const auto& c = GetParam();
    SynthRig byPair, direct;
    prepare (byPair, c.subBlockSize);
    prepare (direct, c.subBlockSize);

    constexpr int rate = (int) hostRate;
    const int noteOn = 1000, panMove = rate / 8, noteOff = rate / 4, length = rate / 2; // silent after the release
    std::vector<float> left ((size_t) PelmontVoice::maxBlockSize), right ((size_t) PelmontVoice::maxBlockSize);
    auto sounded = false, silent = false;

    for (int start = 0, turn = 0; start < length; ++turn)
    {
        const auto n = std::min (c.blockSizes[(size_t) turn % c.blockSizes.size()], length - start);

        // The pan glides to a new place while the note sounds.
        if (panMove >= start && panMove < start + n)
            for (auto* rig : { &byPair, &direct })
                rig->set (ParameterIDs::PanSpread, 0.2f);

        const zandrel::ScopedAudioThread audioThread;

        for (auto* rig : { &byPair, &direct })
        {
            auto& voice = rig->voice (0).voice;

            if (noteOn >= start && noteOn < start + n)
                voice.noteOn (67, 1.6f); // off centre: the pan weighs the sides

            if (noteOff >= start && noteOff < start + n)
            {
                voice.keyboard.note_off (67);
                voice.requestGateOff();
                voice.releaseModulationEnvelopes (true);
                voice.keyboard.clear();
                voice.currentNote = -1;
            }
        }

        juce::AudioBuffer<float> expected (c.numChannels, n + 2 * offset), heard (c.numChannels, n + 2 * offset);
        fill (expected, c.clearBeforeEachBlock, turn);
        fill (heard, c.clearBeforeEachBlock, turn);

        for (int done = 0; done < n;)
        {
            const auto m = std::min (PelmontVoice::maxBlockSize, n - done);
            auto& voice = byPair.voice (0).voice;
            voice.processBlock (m, left.data(), right.data());

            sounded = sounded || ! voice.producedSilence();
            silent = silent || voice.producedSilence();

            if (! voice.producedSilence())
            {
                expected.addFrom (0, offset + done, left.data(), m);
                expected.addFrom (c.numChannels == 2 ? 1 : 0, offset + done, right.data(), m);
            }

            done += m;
        }

        direct.voice (0).renderNextBlock (heard, offset, n);

        ASSERT_TRUE (sameBits (heard, expected)) << "block from sample " << start;
        ASSERT_EQ (heard.hasBeenCleared(), expected.hasBeenCleared()) << "block from sample " << start;
        start += n;
    }

    EXPECT_TRUE (sounded) << "some block sounded";
    EXPECT_TRUE (silent) << "some block was silent";
}

INSTANTIATE_TEST_SUITE_P (
    Voices, VoiceOutput,
    ::testing::Values (
        OutputCase { "StereoIntoAClearedBuffer", 2, true, { 256, 64, 37 } },
        OutputCase { "StereoOntoEarlierSound", 2, false, { 256, 100 } },
        OutputCase { "MonoIntoAClearedBuffer", 1, true, { 128, 333 } },
        OutputCase { "MonoOntoEarlierSound", 1, false, { 64, 1000 } },
        OutputCase { "ThreeChannelsOntoEarlierSound", 3, false, { 256 } },
        OutputCase { "ThreeChannelsIntoAClearedBuffer", 3, true, { 512 } },
        OutputCase { "UnevenSubBlocks", 2, false, { 100, 61 }, 7 },
        OutputCase { "BlocksLongerThanTheVoiceRendersAtOnce", 2, true, { PelmontVoice::maxBlockSize + 300 } },
        OutputCase { "MonoBlocksLongerThanTheVoiceRendersAtOnce", 1, true, { 2 * PelmontVoice::maxBlockSize + 5 } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
