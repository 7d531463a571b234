// Every factory patch played through one musician's phrase: a held A4, single notes soft and
// hard across four octaves, a six-note chord at full velocity, a held A2, then ten seconds of
// silence. A patch must wait for its first key, fall silent after its last, leave headroom
// on the loudest chord, land in tune, and sit at its category's level.
//
// Each patch's figures (peak, RMS over the phrase, settled pitch of the held A4) are printed
// as "[ figure   ]" lines, one per patch.

#include "engine/Kortan_Sequence.h"
#include "engine/VintageMod.h"
#include "parameters/ParameterIDs.h"
#include "plugin/factory/FactoryPatchTestSupport.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace
{
using namespace vellix::test::factory;
namespace signal = vellix::test::signal;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

int toSamples (double seconds)
{
    return (int) std::lround (seconds * sampleRate);
}

struct PhraseNote
{
    double start, end;
    int note, velocity;
};

constexpr int heldA4 = 69;
constexpr double heldA4End = 6.0; // long enough for the slowest attack, a four-second riser, to land
constexpr double chordStart = 11.0;
constexpr double chordEnd = 13.5; // the chord's release, up to the next key
constexpr double lastRelease = 15.5;

const std::vector<PhraseNote> phrase {
    { 0.0, heldA4End, heldA4, 100 },
    // Soft and hard across four octaves.
    { 6.5, 6.85, 36, 40 },
    { 7.0, 7.35, 36, 127 },
    { 7.5, 7.85, 48, 40 },
    { 8.0, 8.35, 48, 127 },
    { 8.5, 8.85, 60, 40 },
    { 9.0, 9.35, 60, 127 },
    { 9.5, 9.85, 72, 40 },
    { 10.0, 10.35, 72, 127 },
    // Six voices at full velocity.
    { chordStart, 13.0, 48, 127 },
    { chordStart, 13.0, 52, 127 },
    { chordStart, 13.0, 55, 127 },
    { chordStart, 13.0, 60, 127 },
    { chordStart, 13.0, 64, 127 },
    { chordStart, 13.0, 67, 127 },
    { 13.5, lastRelease, 45, 100 },
};

constexpr double beforeFirstKeySeconds = 0.5; // the loaded values reach the engine meanwhile
constexpr double silenceSeconds = 10.0;
constexpr double lastWindowSeconds = 0.25; // the end of the silence

constexpr double silentDb = -90.0;
constexpr double chordPeakLimitDb = -1.0;
constexpr double categorySpreadDb = 6.0;
constexpr double pitchToleranceCents = 5.0;

/** Patches whose held key gives no steady tone to measure to a few cents, and why. */
const std::map<juce::String, const char*> unpitched {
    { "Laser Zap", "each key fires a fast downward sweep that dies away; no pitch is held" },
};

constexpr auto arpeggiatedReason = "the arpeggiator plays the held keys themselves, each step a short note "
                                   "restarted from its own phase, so its spectrum cannot be read to a few cents";

struct PhraseFigures
{
    juce::String category;
    float vintage = 0.0f;
    bool arpeggiated = false;
    double beforeFirstKeyPeak = 0.0;
    double peak = 0.0;
    double chordPeak = 0.0;
    double phraseRms = 0.0;
    double lastWindowPeak = 0.0;
    double settledCents = 0.0; // of the held A4, folded to the nearest octave of the key
};

double peakOfBoth (const juce::AudioBuffer<float>& audio, int start, int end)
{
    return std::max (signal::peak (audio.getReadPointer (0) + start, (size_t) (end - start)),
                     signal::peak (audio.getReadPointer (1) + start, (size_t) (end - start)));
}

double rmsOfBoth (const juce::AudioBuffer<float>& audio, int start, int end)
{
    const auto left = signal::rms (audio.getReadPointer (0) + start, (size_t) (end - start));
    const auto right = signal::rms (audio.getReadPointer (1) + start, (size_t) (end - start));
    return std::sqrt (0.5 * (left * left + right * right));
}

/** The pitch the held A4 settles on, in cents from the nearest octave of the key. A sustained
    sound is measured over the long last stretch of the hold, which averages out vibrato and
    unison beating; a decaying one over the latest shorter stretch still within 20 dB of its
    loudest, so that it is measured while it sounds. */
double settledCentsOfHeldKey (const juce::AudioBuffer<float>& audio, int keyStart, int keyEnd)
{
    const auto loudestLevel = [&] (int length)
    {
        double loudest = 0.0;

        for (auto start = keyStart; start + length <= keyEnd; start += toSamples (0.05))
            loudest = std::max (loudest, rmsOfBoth (audio, start, start + length));

        return loudest;
    };

    auto order = 16;
    auto length = 1 << order;
    auto chosen = keyEnd - length;

    if (rmsOfBoth (audio, chosen, keyEnd) < 0.1 * loudestLevel (length))
    {
        order = 15;
        length = 1 << order;
        const auto loudest = loudestLevel (length);

        for (auto start = keyStart; start + length <= keyEnd; start += toSamples (0.05))
            if (rmsOfBoth (audio, start, start + length) >= 0.1 * loudest)
                chosen = start;
    }

    std::vector<float> mid ((size_t) length);

    for (int i = 0; i < length; ++i)
        mid[(size_t) i] = 0.5f * (audio.getSample (0, chosen + i) + audio.getSample (1, chosen + i));

    const auto spectrum = signal::magnitudeSpectrum (mid.data(), mid.size(), order);
    const auto hz = signal::tonePitch (spectrum, sampleRate, 40.0, 8000.0, 12.0);
    if (! (hz > 0.0))
        return std::nan ("");

    const auto cents = 1200.0 * std::log2 (hz / juce::MidiMessage::getMidiNoteInHertz (heldA4));
    return cents - 1200.0 * std::round (cents / 1200.0);
}

PhraseFigures playPhrase (const juce::File& patchFile)
{
    const auto patch = PatchFile::readFile (patchFile);
    const auto parameters = patch.getChildWithName (paramDataID);
    PhraseFigures figures;
    figures.category = patch.getChildWithName (metaDataID)[categoryID].toString();
    const auto value = [&parameters] (const juce::String& id)
    { return (double) parameters.getChildWithProperty (PatchFile::idID, id)[PatchFile::valueID]; };
    figures.vintage = (float) value (ParameterIDs::Vintage);
    figures.arpeggiated = juce::roundToInt (value (ParameterIDs::SeqArpMode)) == Kortan_Sequence::modeArp;

    PreparedProcessor host { sampleRate, blockSize };
    host.load (patchFile);

    const auto firstKey = toSamples (beforeFirstKeySeconds);
    juce::MidiBuffer events;

    for (const auto& n : phrase)
    {
        events.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), firstKey + toSamples (n.start));
        events.addEvent (juce::MidiMessage::noteOff (1, n.note), firstKey + toSamples (n.end));
    }

    const auto released = firstKey + toSamples (lastRelease);
    const auto total = released + toSamples (silenceSeconds);
    const auto audio = host.render (total, events);

    figures.beforeFirstKeyPeak = peakOfBoth (audio, 0, firstKey);
    figures.peak = peakOfBoth (audio, firstKey, total);
    figures.chordPeak = peakOfBoth (audio, firstKey + toSamples (chordStart), firstKey + toSamples (chordEnd));
    figures.phraseRms = rmsOfBoth (audio, firstKey, released);
    figures.lastWindowPeak = peakOfBoth (audio, total - toSamples (lastWindowSeconds), total);
    figures.settledCents = settledCentsOfHeldKey (audio, firstKey, firstKey + toSamples (heldA4End));
    return figures;
}

/** One render per patch, shared by the tests of this file. */
const PhraseFigures& figuresFor (const std::string& fileName)
{
    static std::map<std::string, PhraseFigures> rendered;
    auto found = rendered.find (fileName);

    if (found == rendered.end())
    {
        found = rendered.emplace (fileName, playPhrase (patchFolder().getChildFile (fileName))).first;
        const auto& f = found->second;
        const auto name = juce::File::createFileWithoutCheckingPath (fileName).getFileNameWithoutExtension();
        const auto pitch = unpitched.count (name) > 0 ? juce::String ("not held")
            : f.arpeggiated                           ? juce::String ("arpeggiated")
                                                      : juce::String::formatted ("%+.2f cents", f.settledCents);
        std::printf ("[ figure   ] %-24s peak %6.1f dBFS, chord peak %6.1f dBFS, RMS %6.1f dBFS, settled pitch %s, "
                     "%.0f s after the last key %6.1f dBFS\n",
                     fileName.c_str(), signal::toDecibels (f.peak), signal::toDecibels (f.chordPeak),
                     signal::toDecibels (f.phraseRms), pitch.toRawUTF8(), silenceSeconds, signal::toDecibels (f.lastWindowPeak));
    }

    return found->second;
}

/** What the Vintage control may detune the voice that plays the key, at most, in cents. */
double vintageCents (float vintage)
{
    const VintageMod mod { 0 };
    const auto widest = *std::max_element (mod.vintageTable.begin(), mod.vintageTable.end());
    return 100.0 * std::abs (mod.pitchDeviation * widest * 0.1f * vintage);
}

class FactoryPatchPhrase : public ::testing::TestWithParam<std::string>
{
};

TEST_P (FactoryPatchPhrase, WaitsForTheFirstKeyAndFallsSilentAfterTheLast)
{
    const auto& f = figuresFor (GetParam());
    EXPECT_LT (signal::toDecibels (f.beforeFirstKeyPeak), silentDb) << "sounds before any key is pressed";
    EXPECT_LT (signal::toDecibels (f.lastWindowPeak), silentDb) << "still sounding " << silenceSeconds << " s after the last key";
}

TEST_P (FactoryPatchPhrase, LeavesHeadroomOnAFullVelocityChord)
{
    const auto& f = figuresFor (GetParam());
    EXPECT_LE (signal::toDecibels (f.chordPeak), chordPeakLimitDb);
}

TEST_P (FactoryPatchPhrase, SettlesInTuneWithTheHeldKey)
{
    const auto name = juce::File::createFileWithoutCheckingPath (GetParam()).getFileNameWithoutExtension();

    if (const auto reason = unpitched.find (name); reason != unpitched.end())
        GTEST_SKIP() << reason->second;

    const auto& f = figuresFor (GetParam());

    if (f.arpeggiated)
        GTEST_SKIP() << arpeggiatedReason;

    ASSERT_FALSE (std::isnan (f.settledCents)) << "no pitch found";
    EXPECT_LE (std::abs (f.settledCents), pitchToleranceCents + vintageCents (f.vintage)) << "Vintage " << f.vintage;
}

INSTANTIATE_TEST_SUITE_P (FactoryPatches, FactoryPatchPhrase, ::testing::ValuesIn (patchFileNames()),
                          [] (const auto& info)
                          { return testNameFor (info.param); });

TEST (FactoryPatchCategories, PlayThePhraseWithinSixDecibelsOfEachOther)
{
    std::map<juce::String, std::vector<std::pair<std::string, double>>> levels;

    for (const auto& fileName : patchFileNames())
    {
        const auto& f = figuresFor (fileName);

        if (f.category.isNotEmpty())
            levels[f.category].emplace_back (fileName, signal::toDecibels (f.phraseRms));
    }

    for (const auto& [category, members] : levels)
    {
        const auto [quietest, loudest] = std::minmax_element (members.begin(), members.end(), [] (const auto& a, const auto& b)
                                                              { return a.second < b.second; });
        EXPECT_LE (loudest->second - quietest->second, categorySpreadDb)
            << category << ": " << loudest->first << " at " << loudest->second << " dBFS, "
            << quietest->first << " at " << quietest->second << " dBFS";
    }
}
} // namespace
