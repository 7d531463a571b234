// The loudest full-velocity chords of the factory patches, each played from many starts:
// voices begin at free oscillator and LFO phases, so one render says little about the
// peak. bench/factory_chord_peaks.cpp searches a wide set of chords and found these the
// loudest; they play here from the same starts it used.

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "plugin/VellixAudioProcessor.h"
#include "plugin/factory/FactoryPatchTestSupport.h"
#include "support/ChordStarts.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
using namespace vellix::test::factory;
using vellix::test::ChordStarts;
using vellix::test::Voicing;
namespace signal = vellix::test::signal;

// The loudest starts the search met were as late as the 64th; fewer miss them.
constexpr int startsPerChord = 64;
constexpr double headroomDb = -1.0;

struct LoudChord
{
    const char* patch;
    Voicing voicing;
};

const LoudChord loudestChords[] {
    { "Breath Choir Pad", { "cluster on F#3", { 54, 55, 56, 57, 58, 59 } } },
    { "Bright Pluck", { "cluster on G5", { 79, 80, 81, 82, 83, 84 } } },
    { "Laser Zap", { "cluster on G5", { 79, 80, 81, 82, 83, 84 } } },
    { "Resonant Drop", { "C5 D5 E5 G5 A5 C6", { 72, 74, 76, 79, 81, 84 } } },
    { "Roduzaraded Ived", { "close minor seventh on A4", { 69, 72, 76, 79, 81, 84 } } },
    { "Slow Tide Pad", { "fifths C3 to B5", { 48, 55, 62, 69, 76, 83 } } },
    { "Slow Tide Pad", { "G4 C5 E5 G5 A5 C6", { 67, 72, 76, 79, 81, 84 } } },
    { "Soft Poly Keys", { "cluster on G5", { 79, 80, 81, 82, 83, 84 } } },
    { "Sweep Riser", { "G4 C5 E5 G5 A5 C6", { 67, 72, 76, 79, 81, 84 } } },
    { "Wooden Mallet", { "cluster on G5", { 79, 80, 81, 82, 83, 84 } } },
    { "Wooden Mallet", { "C2-F2 cluster", { 36, 37, 38, 39, 40, 41 } } },
    { "Wooden Mallet", { "D#2-G#2 cluster", { 39, 40, 41, 42, 43, 44 } } },
};

void PrintTo (const LoudChord& chord, std::ostream* os)
{
    *os << chord.patch << ", " << chord.voicing.name;
}

class FactoryPatchChordStarts : public ::testing::TestWithParam<LoudChord>
{
};

TEST_P (FactoryPatchChordStarts, FullVelocityChordPeaksAtLeastOneDecibelBelowFullScaleFromEveryStart)
{
    const auto& [patchName, voicing] = GetParam();
    const auto patch = PatchFile::readFile (patchFolder().getChildFile (juce::String (patchName) + PatchFile::fileExtension));
    ASSERT_TRUE (patch.isValid()) << patchName;

    const ScopedUserFolders folders;
    VellixAudioProcessor processor;
    PatchFile::applyParameterData (processor.getParameterTree(), patch.getChildWithName (paramDataID));
    ChordStarts player { processor };

    EXPECT_LE (signal::toDecibels (player.worstPeakOf (voicing.notes, startsPerChord)), headroomDb) << voicing.name;
}

INSTANTIATE_TEST_SUITE_P (LoudestChords, FactoryPatchChordStarts, ::testing::ValuesIn (loudestChords),
                          [] (const auto& info)
                          { return testNameFor (info.param.patch) + "_" + std::to_string (info.index); });
} // namespace
