// The loudest a factory patch gets under full-velocity chords: every chord of the set below,
// of up to six notes from C2 to C6, played at velocity 127 from many starts (voices at other
// oscillator and LFO phases, free-running clocks at other moments), each chord through a
// fresh processor at 48 kHz in blocks of 256. The case reports the worst peak over all of them:
// "worst_dBFS", with the chord and start that reached it in its label; chords that come
// within 0.5 dB of the worst are listed on stderr.
//
// ChordPeaks/<patch>   every factory patch as stored.
//
// VELLIX_BENCH_CHORD_STARTS sets the number of starts per chord (24 when unset; the loudest
// starts of some patches lie as late as the 64th, so 64 is the figure to trust near the limit).
// Run the cases side by side with --benchmark_filter, one process per patch group, to spread
// them over cores.

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "plugin/VellixAudioProcessor.h"
#include "support/ChordStarts.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using vellix::test::ChordStarts;
using vellix::test::Voicing;

const juce::File patchFolder { VELLIX_FACTORY_PATCH_FOLDER };

std::vector<Voicing> chordSet()
{
    std::vector<Voicing> set {
        // Reported from the field.
        { "C2-F2 cluster", { 36, 37, 38, 39, 40, 41 } },
        { "D#2-G#2 cluster", { 39, 40, 41, 42, 43, 44 } },
        { "G4 C5 E5 G5 A5 C6", { 67, 72, 76, 79, 81, 84 } },
        // Spread over the keyboard and the ways chords are voiced.
        { "C3 E3 G3 C4 E4 G4", { 48, 52, 55, 60, 64, 67 } },
        { "C2 E2 G2 C3 E3 G3", { 36, 40, 43, 48, 52, 55 } },
        { "C5 D5 E5 G5 A5 C6", { 72, 74, 76, 79, 81, 84 } },
        { "octaves C2 to C6", { 36, 48, 60, 72, 84 } },
        { "C2 G2 C3 G3", { 36, 43, 48, 55 } },
        { "C2 E2 G2", { 36, 40, 43 } },
        { "C2 C#2 D2 D#2", { 36, 37, 38, 39 } },
        { "fifths C2 to B4", { 36, 43, 50, 57, 64, 71 } },
        { "fifths C3 to B5", { 48, 55, 62, 69, 76, 83 } },
    };

    const auto name = [] (int note)
    {
        static const char* names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        return std::string (names[note % 12]) + std::to_string (note / 12 - 1);
    };

    const auto add = [&set, &name] (const std::string& kind, int root, std::vector<int> intervals)
    {
        for (auto& n : intervals)
            n += root;

        set.push_back ({ kind + " on " + name (root), intervals });
    };

    for (const auto root : { 38, 42, 45, 48, 54, 60, 66, 72, 79 })
        add ("cluster", root, { 0, 1, 2, 3, 4, 5 });

    for (const auto root : { 36, 41, 46, 53, 58, 65 })
        add ("close major", root, { 0, 4, 7, 12, 16, 19 });

    for (const auto root : { 38, 50, 62, 69 })
        add ("close minor seventh", root, { 0, 3, 7, 10, 12, 15 });

    for (const auto root : { 36, 40, 44 })
        add ("wide major", root, { 0, 7, 16, 24, 31, 40 });

    for (const auto root : { 36, 41 })
        add ("open octaves and fifths", root, { 0, 12, 19, 28, 36, 43 });

    for (const auto root : { 36, 42, 48, 60, 72, 84 })
        add ("single", root, { 0 });

    return set;
}

int startsPerChord()
{
    const auto* text = std::getenv ("VELLIX_BENCH_CHORD_STARTS");
    return text != nullptr ? std::max (1, std::atoi (text)) : 24;
}

double toDecibels (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-12));
}

void chordPeaks (benchmark::State& state, const juce::File& patchFile)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    static vellix::bench::BenchFolders folders { "vellix-bench-chord-peaks" };
    const auto patch = PatchFile::readFile (patchFile);

    if (! patch.isValid())
    {
        state.SkipWithError ("patch not found");
        return;
    }

    const auto chords = chordSet();
    const auto starts = startsPerChord();

    for (auto _ : state)
    {
        std::vector<double> worstOfChord;
        auto worst = 0.0;
        std::string worstCase;

        for (size_t c = 0; c < chords.size(); ++c)
        {
            // A fresh instance per chord, so that a test can meet any start again.
            VellixAudioProcessor processor;
            PatchFile::applyParameterData (processor.getParameterTree(), patch.getChildWithName (paramDataID));
            ChordStarts player { processor };
            auto chordWorst = 0.0;

            for (int start = 0; start < starts; ++start)
            {
                const auto peak = player.peakOf (chords[c].notes, start);

                if (peak > worst)
                {
                    worst = peak;
                    worstCase = chords[c].name + ", start " + std::to_string (start);
                }

                chordWorst = std::max (chordWorst, peak);
            }

            worstOfChord.push_back (chordWorst);
        }

        state.counters["worst_dBFS"] = toDecibels (worst);
        state.SetLabel (worstCase);

        for (size_t c = 0; c < chords.size(); ++c)
            if (toDecibels (worstOfChord[c]) > toDecibels (worst) - 0.5)
                std::fprintf (stderr, "%s: chord %zu (%s) %.2f dBFS\n", patchFile.getFileNameWithoutExtension().toRawUTF8(), c,
                              chords[c].name.c_str(), toDecibels (worstOfChord[c]));
    }
}

const bool registered = []
{
    auto files = patchFolder.findChildFiles (juce::File::findFiles, false, "*" + PatchFile::fileExtension);
    files.sort();

    for (const auto& file : files)
        benchmark::RegisterBenchmark (("ChordPeaks/" + file.getFileNameWithoutExtension()).toRawUTF8(),
                                      [file] (benchmark::State& state)
                                      { chordPeaks (state, file); })
            ->Iterations (1)
            ->Unit (benchmark::kSecond)
            ->UseRealTime();

    return true;
}();
} // namespace
