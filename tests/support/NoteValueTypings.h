#pragma once

#include <optional>
#include <vector>

namespace vellix::test
{
/** A note value typed into a control of the main panel at a host tempo, with every sync switch
    on or off, and the plain value it lands on (none: the value stays as it was). The host's
    reader and the value pop-up read each row alike. */
struct NoteValueTyping
{
    double tempo;
    bool synced;
    const char* id;
    const char* typed;
    std::optional<float> plain;
};

inline const std::vector<NoteValueTyping>& noteValueTypings()
{
    static const std::vector<NoteValueTyping> rows {
        // A fraction with "T" or "." is that note on every control with a musical reading: its
        // beats where the control counts beats, the note at the host's tempo in seconds or Hz.
        { 120.0, true, "DelayTimeL", "1/8.", 0.75f },
        { 120.0, true, "DelayTimeL", "1/4T", 2.0f / 3.0f },
        { 120.0, true, "DelayTimeL", "1/4 t", 2.0f / 3.0f },
        { 120.0, false, "DelayTimeL", "1/4T", 2.0f / 3.0f }, // 1/3 s
        { 100.0, false, "DelayTimeL", "1/4T", 0.8f }, // 0.4 s, in beats of the free 120 BPM
        { 120.0, true, "PPCLfoRate", "1/4T", 2.0f / 3.0f },
        { 120.0, true, "LFOFreq", "1/4T", 3.0f }, // a period of 2/3 beat at the readout's 120 BPM
        { 120.0, false, "LFOFreq", "1/8.", 8.0f / 3.0f },
        { 120.0, false, "ADSRAttack", "1/8.", 0.375f },
        { 120.0, false, "Portamento", "1/4.", 0.75f },
        { 120.0, false, "SequencerRate", "1/4T", 4.0f }, // 1/4t
        { 120.0, false, "SequencerRate", "1/8.", 5.0f }, // 1/8.

        // A bare fraction keeps its meaning where the control shows fractions of beats...
        { 120.0, true, "DelayTimeL", "1/8", 0.125f },
        { 120.0, true, "PPCLfoRate", "1/4", 0.25f },
        { 120.0, true, "LFOFreq", "1/4", 8.0f }, // a period of a quarter beat
        { 120.0, false, "SequencerRate", "1/8", 6.0f },

        // ...and in seconds or Hz it is the note at the host's tempo.
        { 120.0, false, "ADSRAttack", "1/4", 0.5f },
        { 100.0, false, "ADSRAttack", "1/4", 0.6f },
        { 120.0, false, "LFOFreq", "1/4", 2.0f },
        { 90.0, false, "LFOFreq", "1/4", 1.5f },
        { 120.0, false, "DelayTimeL", "1/4", 1.0f }, // 0.5 s
        { 100.0, false, "PPCLfoRate", "1/4", 1.2f }, // 0.6 s, in beats of the free 120 BPM
        { 120.0, false, "Portamento", "1/2", 1.0f },
        { 120.0, false, "ReverbPredelay", "1/16", 0.125f },

        // A whole number or an ordinal marked "T" is a triplet, "." after an ordinal dotted.
        { 120.0, false, "ADSRAttack", "8T", 1.0f / 6.0f },
        { 100.0, false, "ADSRAttack", "8T", 0.2f },
        { 120.0, true, "DelayTimeL", "8T", 1.0f / 3.0f },
        { 120.0, true, "DelayTimeL", "16T", 1.0f / 6.0f },
        { 120.0, true, "DelayTimeL", "8thT", 1.0f / 3.0f },
        { 120.0, true, "DelayTimeL", "8th T", 1.0f / 3.0f },
        { 120.0, true, "DelayTimeL", "8th.", 0.75f },
        { 120.0, false, "LFOFreq", "8T", 6.0f },
        { 120.0, false, "ReverbPredelay", "16t", 1.0f / 12.0f },
        { 120.0, false, "SequencerRate", "8T", 7.0f }, // 1/8t
        { 120.0, false, "SequencerRate", "16T", 10.0f }, // 1/16t
        { 120.0, false, "SequencerRate", "8thT", 7.0f },

        // A control without a musical reading finds no value in a note, and none is cut out of it.
        { 120.0, false, "VCFFreq", "1/4", std::nullopt },
        { 120.0, false, "VCFFreq", "8T", std::nullopt },
        { 120.0, false, "SawAmp", "8T", std::nullopt },
    };

    return rows;
}
} // namespace vellix::test
