#pragma once

#include <optional>
#include <vector>

namespace vellix::test
{
/** A note value, or a time in a unit the control does not count in, typed into a control of
    the main panel at a host tempo, with every sync switch on or off, and the plain value it
    lands on (none: the value stays as it was). The host's reader, the value pop-up and the
    built VST3 read each row alike. */
struct NoteValueTyping
{
    double tempo;
    bool synced;
    const char* id;
    const char* typed;
    std::optional<float> plain;

    /** What the control shows at plain: a host that knows only texts checks the row by it. */
    const char* shown = nullptr;
};

inline const std::vector<NoteValueTyping>& noteValueTypings()
{
    static const std::vector<NoteValueTyping> rows {
        // A fraction with "T" or "." is that note on every control with a musical reading: its
        // beats where the control counts beats, the note at the host's tempo in seconds or Hz.
        { 120.0, true, "DelayTimeL", "1/8.", 0.75f, "3/4 Beats" },
        { 120.0, true, "DelayTimeL", "1/4T", 2.0f / 3.0f, "2/3 Beats" },
        { 120.0, true, "DelayTimeL", "1/4 t", 2.0f / 3.0f, "2/3 Beats" },
        { 120.0, false, "DelayTimeL", "1/4T", 2.0f / 3.0f, "0.333 S" },
        { 100.0, false, "DelayTimeL", "1/4T", 0.8f, "0.4 S" }, // in beats of the free 120 BPM
        { 120.0, true, "PPCLfoRate", "1/4T", 2.0f / 3.0f, "2/3 Beats" },
        { 120.0, true, "LFOFreq", "1/4T", 3.0f, "2/3 Beats" }, // a period of 2/3 beat at the readout's 120 BPM
        { 120.0, false, "LFOFreq", "1/8.", 8.0f / 3.0f, "2.67Hz" },
        { 120.0, false, "ADSRAttack", "1/8.", 0.375f, "0.375" },
        { 120.0, false, "Portamento", "1/4.", 0.75f, "0.75S" },
        { 120.0, false, "SequencerRate", "1/4T", 4.0f, "1/4t" },
        { 120.0, false, "SequencerRate", "1/8.", 5.0f, "1/8." },

        // A bare fraction keeps its meaning where the control shows fractions of beats...
        { 120.0, true, "DelayTimeL", "1/8", 0.125f, "1/8 Beats" },
        { 120.0, true, "PPCLfoRate", "1/4", 0.25f, "1/4 Beats" },
        { 120.0, true, "LFOFreq", "1/4", 8.0f, "1/4 Beats" }, // a period of a quarter beat
        { 120.0, false, "SequencerRate", "1/8", 6.0f, "1/8" },

        // ...and in seconds or Hz it is the note at the host's tempo.
        { 120.0, false, "ADSRAttack", "1/4", 0.5f, "0.5" },
        { 100.0, false, "ADSRAttack", "1/4", 0.6f, "0.6" },
        { 120.0, false, "LFOFreq", "1/4", 2.0f, "2Hz" },
        { 90.0, false, "LFOFreq", "1/4", 1.5f, "1.5Hz" },
        { 120.0, false, "DelayTimeL", "1/4", 1.0f, "0.5 S" },
        { 100.0, false, "PPCLfoRate", "1/4", 1.2f, "0.6 S" }, // in beats of the free 120 BPM
        { 120.0, false, "Portamento", "1/2", 1.0f, "1S" },
        { 120.0, false, "ReverbPredelay", "1/16", 0.125f, "0.125 S" },

        // A whole number or an ordinal marked "T" is a triplet, "." after an ordinal dotted.
        { 120.0, false, "ADSRAttack", "8T", 1.0f / 6.0f, "0.167" },
        { 100.0, false, "ADSRAttack", "8T", 0.2f, "0.2" },
        { 120.0, true, "DelayTimeL", "8T", 1.0f / 3.0f, "1/3 Beats" },
        { 120.0, true, "DelayTimeL", "16T", 1.0f / 6.0f, "1/6 Beats" },
        { 120.0, true, "DelayTimeL", "8thT", 1.0f / 3.0f, "1/3 Beats" },
        { 120.0, true, "DelayTimeL", "8th T", 1.0f / 3.0f, "1/3 Beats" },
        { 120.0, true, "DelayTimeL", "8th.", 0.75f, "3/4 Beats" },
        { 120.0, false, "LFOFreq", "8T", 6.0f, "6Hz" },
        { 120.0, false, "ReverbPredelay", "16t", 1.0f / 12.0f, "0.083 S" },
        { 120.0, false, "SequencerRate", "8T", 7.0f, "1/8t" },
        { 120.0, false, "SequencerRate", "16T", 10.0f, "1/16t" },
        { 120.0, false, "SequencerRate", "8thT", 7.0f, "1/8t" },

        // A number of beats, and a time or a frequency where the control counts the other, is
        // as long as at the host's tempo: while free in seconds or Hz, while synced in beats.
        { 120.0, false, "ADSRAttack", "3 beats", 1.5f, "1.5" },
        { 90.0, false, "ADSRAttack", "3 beats", 2.0f, "2" },
        { 90.0, true, "ADSRAttack", "3 beats", 2.0f, "2" },
        { 90.0, false, "Portamento", "1 beat", 0.667f, "0.667S" }, // on the glide's steps
        { 90.0, false, "ReverbPredelay", "1/2 beat", 1.0f / 3.0f, "0.333 S" },
        { 90.0, false, "DelayTimeL", "1 beat", 4.0f / 3.0f, "0.667 S" }, // in beats of the free 120 BPM
        { 90.0, false, "PPCLfoRate", "3 beats", 4.0f, "2 S" },
        { 120.0, false, "LFOFreq", "3 beats", 2.0f / 3.0f, "0.667Hz" },
        { 90.0, false, "LFOFreq", "3 beats", 0.5f, "0.5Hz" },
        { 90.0, false, "LFOFreq", "500ms", 2.0f, "2Hz" },
        { 90.0, true, "DelayTimeL", "500ms", 0.75f, "3/4 Beats" },
        { 90.0, true, "PPCLfoRate", "2 Hz", 0.75f, "3/4 Beats" }, // a period of half a second
        { 90.0, true, "PPCLfoRate", "500ms", 0.75f, "3/4 Beats" },
        { 120.0, true, "LFOFreq", "500ms", 2.0f, "1 Beats" },
        { 90.0, true, "LFOFreq", "2 s", 2.0f / 3.0f, "3 Beats" },
        { 120.0, true, "LFOFreq", "1 Hz", 1.0f, "2 Beats" },
        { 90.0, true, "LFOFreq", "1 Hz", 4.0f / 3.0f, "1 1/2 Beats" },
        { 90.0, true, "LFOFreq", "3 beats", 2.0f / 3.0f, "3 Beats" },

        // A control without a musical reading finds no value in a note, and none is cut out of it.
        { 120.0, false, "VCFFreq", "1/4", std::nullopt },
        { 120.0, false, "VCFFreq", "8T", std::nullopt },
        { 120.0, false, "SawAmp", "8T", std::nullopt },
    };

    return rows;
}

/** Rows as above that the host reads but the value pop-up does not land on as written: the
    cross-modulation times, which have no pop-up, and synced values between the notches a
    synced slider snaps to. */
inline const std::vector<NoteValueTyping>& hostOnlyTypings()
{
    static const std::vector<NoteValueTyping> rows {
        { 120.0, true, "VCFFreqEnvAttack", "1/4T", 2.0f / 3.0f, "2/3 Beats" },
        { 120.0, true, "VCFFreqEnvAttack", "1/4", 0.25f, "1/4 Beats" },
        { 120.0, false, "VCFFreqEnvAttack", "1/4", 1.0f, "0.5 s" },
        { 100.0, false, "VCFFreqLfoRate", "8T", 0.4f, "0.2 s" }, // in beats of the free 120 BPM
        { 120.0, true, "VCFFreqLfoFadeIn", "16th T", 1.0f / 6.0f, "1/6 Beats" },
        { 120.0, false, "VCFFreqEnvAttack", "3 beats", 3.0f, "1.5 s" },
        { 90.0, false, "VCFFreqEnvAttack", "3 beats", 4.0f, "2 s" },
        { 90.0, false, "VCFFreqLfoRate", "1 beat", 4.0f / 3.0f, "0.67 s" },
        { 90.0, true, "VCFFreqEnvAttack", "500ms", 0.75f, "3/4 Beats" },
        { 90.0, true, "VCFFreqLfoRate", "1 Hz", 1.5f, "1 1/2 Beats" }, // a period of a second
        { 90.0, true, "LFOFreq", "500ms", 8.0f / 3.0f, "3/4 Beats" },
    };

    return rows;
}
} // namespace vellix::test
