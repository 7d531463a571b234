// Every factory patch, played through the processor, must sound as its committed reference
// render does: the difference may be no louder than rounding, 60 dB under the patch's own
// level. This guards the engine's speed work against changing the sound.
//
// To regenerate the references after an intended change of sound (a patch edited, a DSP
// fault mended), run the test binary with VELLIX_WRITE_SOUND_REFERENCES=1 in the
// environment, e.g.
//     VELLIX_WRITE_SOUND_REFERENCES=1 build/tests/test_plugin_factory --gtest_filter='*FactoryPatchReference*'
// and commit the files it writes into tests/plugin/factory/references.

#include "engine/Kortan_Sequence.h"
#include "parameters/ParameterIDs.h"
#include "plugin/VellixAudioProcessor.h"
#include "plugin/factory/FactoryPatchTestSupport.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
using namespace vellix::test::factory;
namespace signal = vellix::test::signal;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int settleSamples = 12288; // the loaded values reach the engine first; not compared
constexpr int phraseSamples = 48000;
constexpr int referenceBits = 24;
constexpr double allowedDifferenceDb = -60.0;

struct PhraseNote
{
    int start, end, note, velocity;
};

/** A four-note chord long enough for attacks and decays, its release, and a lone note. */
const PhraseNote phrase[] {
    { 0, 28800, 48, 100 },
    { 0, 28800, 55, 100 },
    { 0, 28800, 60, 100 },
    { 0, 28800, 64, 100 },
    { 31200, 43200, 67, 80 },
};

juce::File referenceFolder()
{
    return juce::File (VELLIX_SOUND_REFERENCE_FOLDER);
}

juce::File referenceFileFor (const juce::File& patchFile)
{
    return referenceFolder().getChildFile (testNameFor (patchFile.getFileName().toStdString()) + ".flac");
}

bool writingReferences()
{
    const auto* flag = std::getenv ("VELLIX_WRITE_SOUND_REFERENCES");
    return flag != nullptr && juce::String (flag).getIntValue() != 0;
}

/** The phrase through a fresh processor with the patch loaded as the patch manager loads it. */
juce::AudioBuffer<float> renderPhrase (const juce::File& patchFile)
{
    PreparedProcessor prepared (sampleRate, blockSize);
    prepared.load (patchFile);
    auto& processor = prepared.processor;

    // An arpeggiator that picks its steps at random draws from a freshly seeded generator, so no
    // two renders agree: it walks forwards here, and the rest of its sound is still compared.
    auto& tree = processor.getParameterTree();
    const auto plainValue = [&tree] (const juce::String& id)
    {
        auto* parameter = tree.getParameter (id);
        return juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()));
    };

    if (plainValue (ParameterIDs::SeqArpMode) == Kortan_Sequence::modeArp
        && plainValue (ParameterIDs::SequencerNoteOrder) == Kortan_Sequence::orderRandom)
    {
        auto* order = tree.getParameter (ParameterIDs::SequencerNoteOrder);
        order->setValueNotifyingHost (order->convertTo0to1 ((float) Kortan_Sequence::orderForwards));
    }

    juce::MidiBuffer events;

    for (const auto& n : phrase)
    {
        events.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), settleSamples + n.start);
        events.addEvent (juce::MidiMessage::noteOff (1, n.note), settleSamples + n.end);
    }

    // The loaded values reach the engine during the settling blocks, which are not kept.
    const auto rendered = prepared.render (settleSamples + phraseSamples, events);
    juce::AudioBuffer<float> result (2, phraseSamples);

    for (int channel = 0; channel < 2; ++channel)
        result.copyFrom (channel, 0, rendered, channel, settleSamples, phraseSamples);

    return result;
}

void writeReference (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (file.createOutputStream().release(), sampleRate, 2, referenceBits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readReference (const juce::File& file)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;

    if (reader != nullptr && reader->numChannels == 2)
    {
        audio.setSize (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }

    return audio;
}

double rmsOfBoth (const juce::AudioBuffer<float>& audio)
{
    const auto n = (size_t) audio.getNumSamples();
    const auto left = signal::rms (audio.getReadPointer (0), n);
    const auto right = signal::rms (audio.getReadPointer (1), n);
    return std::sqrt (0.5 * (left * left + right * right));
}

class FactoryPatchReference : public ::testing::TestWithParam<std::string>
{
};

TEST_P (FactoryPatchReference, RendersThePhraseAsTheReferenceDoes)
{
    const auto patchFile = patchFolder().getChildFile (GetParam());
    const auto referenceFile = referenceFileFor (patchFile);
    const auto audio = renderPhrase (patchFile);

    if (writingReferences())
    {
        writeReference (referenceFile, audio);
        return;
    }

    const auto reference = readReference (referenceFile);
    ASSERT_EQ (reference.getNumSamples(), phraseSamples) << "no reference " << referenceFile.getFullPathName()
                                                         << " (see the top of this file to make it)";

    auto difference = audio;

    for (int channel = 0; channel < 2; ++channel)
        difference.addFrom (channel, 0, reference, channel, 0, phraseSamples, -1.0f);

    const auto level = rmsOfBoth (reference);
    const auto differenceLevel = rmsOfBoth (difference);

    // A silent patch must stay silent; the references carry 24 bits, far below the limit.
    if (level < 1.0e-7)
    {
        EXPECT_LT (rmsOfBoth (audio), 1.0e-6) << "the reference is silent";
        return;
    }

    const auto relativeDb = signal::toDecibels (differenceLevel) - signal::toDecibels (level);
    std::printf ("[ figure   ] %s: level %.1f dBFS, difference %.1f dB under it\n", GetParam().c_str(), signal::toDecibels (level), -relativeDb);
    EXPECT_LE (relativeDb, allowedDifferenceDb) << "level " << signal::toDecibels (level) << " dBFS";
}

INSTANTIATE_TEST_SUITE_P (FactoryPatches, FactoryPatchReference, ::testing::ValuesIn (patchFileNames()),
                          [] (const auto& info)
                          { return testNameFor (info.param); });
} // namespace
