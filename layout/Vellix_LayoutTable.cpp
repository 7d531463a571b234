/*
 * Builds the editor's layout tables. One holds the sections and panels of the view; the other
 * holds every control with its key, label, kind, area and rectangle in reference coordinates. Both
 * tables are built once on first use and never changed, so references and the pointers find
 * returns stay valid. The sixteen sequencer steps are appended from the step bounds functions,
 * which centre each part on its column in stepX. inCollapsedView and lengthOverlayBounds derive
 * further rectangles from the same numbers.
 */
#include "layout/Vellix_LayoutTable.h"

namespace Vellix_LayoutTable
{
namespace
{
constexpr auto fx = Area::effectsStrip;
constexpr auto main = Area::mainSection;

// Groups lie inside their panels. The vibrato, frequency modulation and pulse width groups fall
// within the oscillator panel's x 0 to 921, and the mixer, filter, amplifier and envelope groups
// fall within the mixer-filter panel's x 1067 to 2567.
std::vector<Entry> makeSections()
{
    // Main-area rows use the extended view's coordinates. The main section starts at y 375, just
    // under the 375-high effects section, and spans a further 1120.
    return {
        // The two sections of the view.
        { "EffectsSection", "", Kind::group, fx, 0, 0, 2579, 375 },
        { "MainSection", "", Kind::group, main, 0, 375, 2579, 1120 },

        // The effects strip.
        { "XModPanel", "CROSS MODULATION", Kind::panel, fx, 62, 14, 1290, 342 },
        { "XLfoPanel", "LFO", Kind::group, fx, 63, 11, 650, 380 },
        { "XAdsrPanel", "ENVELOPE", Kind::group, fx, 797, 38, 550, 350 },
        { "DistortionPanel", "DISTORTION", Kind::panel, fx, 1351, 14, 231, 342 },
        { "DelayPanel", "DELAY", Kind::panel, fx, 1582, 14, 418, 342 },
        { "ReverbPanel", "REVERB", Kind::panel, fx, 1999, 14, 518, 342 },

        // The main section's upper row.
        { "VCOPanel", "OSCILLATOR", Kind::panel, main, 0, 375, 921, 649 },
        { "LFOPanel", "LFO", Kind::panel, main, 921, 375, 146, 649 },
        { "MixerFilterPanel", "", Kind::panel, main, 1067, 375, 1500, 649 },
        { "VibratoGroup", "VIBRATO + GLIDE", Kind::group, main, 118, 495, 155, 470 },
        { "FrequencyModulationGroup", "FREQUENCY MODULATION", Kind::group, main, 368, 495, 296, 470 },
        { "PulseWidthGroup", "PULSE WIDTH", Kind::group, main, 696, 495, 225, 470 },
        { "MixerGroup", "MIXER", Kind::group, main, 1069, 385, 298, 580 },
        { "FilterGroup", "FILTER", Kind::group, main, 1399, 385, 474, 580 },
        { "AmplifierGroup", "AMPLIFIER", Kind::group, main, 1905, 385, 226, 580 },
        { "EnvelopeGroup", "ENVELOPE", Kind::group, main, 2163, 385, 296, 580 },

        // The main section's lower row.
        { "PerformancePanel", "PERFORMANCE", Kind::panel, main, 0, 977, 374, 520 },
        { "KeyboardSequencerPanel", "", Kind::panel, main, 374, 977, 1830, 520 },
        { "SequencerPanel", "", Kind::group, main, 374, 977, 1828, 520 },
        { "PerformPanel", "VOICES", Kind::panel, main, 2204, 977, 375, 520 },
    };
}

// Appends four entries per step, in the order note fader, velocity fader, display and light, so
// the sixteen steps add 64 entries. The light's label is its one-based step number.
void addSteps (std::vector<Entry>& entries)
{
    // Step rows are generated from the column centres; the keys are the step parameters.
    static const std::array<juce::String, 16> noteIds = []
    {
        // The entries keep the raw pointers from toRawUTF8, so the key and label strings live in
        // static arrays that outlast the tables. Each lambda runs once, on the first call, and
        // builds names such as "Step1Note" up to "Step16Note".
        std::array<juce::String, 16> ids;
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = "Step" + juce::String ((int) i + 1) + "Note";
        return ids;
    }();
    static const std::array<juce::String, 16> velocityIds = []
    {
        std::array<juce::String, 16> ids;
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = "Step" + juce::String ((int) i + 1) + "Velocity";
        return ids;
    }();
    static const std::array<juce::String, 16> displayIds = []
    {
        std::array<juce::String, 16> ids;
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = "Step" + juce::String ((int) i + 1) + "Display";
        return ids;
    }();
    static const std::array<juce::String, 16> lightIds = []
    {
        std::array<juce::String, 16> ids;
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = "Step" + juce::String ((int) i + 1) + "Light";
        return ids;
    }();
    static const std::array<juce::String, 16> numbers = []
    {
        std::array<juce::String, 16> texts;
        for (size_t i = 0; i < texts.size(); ++i)
            texts[i] = juce::String ((int) i + 1);
        return texts;
    }();

    for (int i = 0; i < 16; ++i)
    {
        const auto s = (size_t) i;
        // Each rectangle comes from the public step bounds functions, so the table and those
        // functions always agree.
        const auto n = stepNoteFaderBounds (i);
        const auto v = stepVelocityFaderBounds (i);
        const auto d = stepDisplayBounds (i);
        const auto l = stepLightBounds (i);
        entries.push_back ({ noteIds[s].toRawUTF8(), "", Kind::fader, main, n.getX(), n.getY(), n.getWidth(), n.getHeight() });
        entries.push_back ({ velocityIds[s].toRawUTF8(), "", Kind::fader, main, v.getX(), v.getY(), v.getWidth(), v.getHeight() });
        entries.push_back ({ displayIds[s].toRawUTF8(), "", Kind::display, main, d.getX(), d.getY(), d.getWidth(), d.getHeight() });
        entries.push_back ({ lightIds[s].toRawUTF8(), numbers[s].toRawUTF8(), Kind::led, main, l.getX(), l.getY(), l.getWidth(), l.getHeight() });
    }
}

// Returns the fixed controls in panel order, followed by the step rows. Order matters only to
// findIn, which returns the first match.
std::vector<Entry> makeControls()
{
    // Effects-strip rows are placed from the strip's own top, and main rows sit below y 375.
    // Faders in one group step about 71 in x, which is one fader width: for example, the mixer
    // faders are at 1075, 1147, 1219 and 1290. A lock overlay can share its control's exact
    // rectangle, as BendRangeLockOverlay does with BendRange.
    std::vector<Entry> entries {
        // Cross-modulation panel.
        { "CopyButton", "COPY", Kind::button, fx, 591, 165, 100, 100 },
        { "PasteButton", "PASTE", Kind::button, fx, 662, 165, 100, 100 },
        { "ClearButton", "CLEAR", Kind::button, fx, 733, 165, 100, 100 },
        { "XModSync", "SYNC", Kind::toggle, fx, 100, 55, 70, 70 },
        { "SelectedParameterDisplay", "", Kind::textDisplay, fx, 614, 67, 196, 45 },
        // Its LFO sub-panel: the six wave buttons in three rows of two.
        { "XLfoWave1", "", Kind::toggle, fx, 94, 146, 70, 70 },
        { "XLfoWave2", "", Kind::toggle, fx, 174, 146, 70, 70 },
        { "XLfoWave3", "", Kind::toggle, fx, 94, 196, 70, 70 },
        { "XLfoWave4", "", Kind::toggle, fx, 174, 196, 70, 70 },
        { "XLfoWave5", "", Kind::toggle, fx, 94, 246, 70, 70 },
        { "XLfoWave6", "", Kind::toggle, fx, 174, 246, 70, 70 },
        { "XLfoDisplay", "", Kind::textDisplay, fx, 294, 68, 267, 44 },
        { "XLfoDepth", "DEPTH", Kind::fader, fx, 285, 47, 71, 337 },
        { "XLfoRate", "RATE", Kind::fader, fx, 357, 47, 71, 337 },
        { "XLfoFadeIn", "FADE IN", Kind::fader, fx, 428, 47, 71, 337 },
        { "XLfoSnH", "S+H", Kind::fader, fx, 498, 47, 71, 337 },
        { "XLfoResync", "RESYNC", Kind::toggle, fx, 171, 55, 70, 70 },
        // Its envelope sub-panel.
        { "XAdsrDisplay", "", Kind::textDisplay, fx, 951, 68, 338, 44 },
        { "XAdsrAmount", "AMOUNT", Kind::knob, fx, 809, 54, 160, 160 },
        { "XAdsrVelocity", "VELOCITY", Kind::knob, fx, 809, 200, 160, 160 },
        { "XAdsrAttack", "A", Kind::fader, fx, 943, 47, 71, 337 },
        { "XAdsrDecay", "D", Kind::fader, fx, 1014, 47, 71, 337 },
        { "XAdsrSustainLevel", "S", Kind::fader, fx, 1085, 47, 71, 337 },
        { "XAdsrSustainTime", "S TIME", Kind::fader, fx, 1156, 47, 71, 337 },
        { "XAdsrRelease", "R", Kind::fader, fx, 1228, 47, 71, 337 },

        // Distortion panel.
        { "DistState", "", Kind::led, fx, 1363, 21, 31, 31 },
        { "DistortionLock", "", Kind::toggle, fx, 1542, 22, 30, 30 },
        { "DistGain", "DRIVE", Kind::knob, fx, 1388, 54, 160, 160 },
        { "DistortionTone", "TONE", Kind::knob, fx, 1388, 200, 160, 160 },

        // Delay panel.
        { "DelayTimeL", "TIME L", Kind::knob, fx, 1618, 54, 160, 160 },
        { "DelayTimeR", "TIME R", Kind::knob, fx, 1806, 54, 160, 160 },
        { "DelayFeedback", "FEEDBACK", Kind::knob, fx, 1618, 200, 160, 160 },
        { "DelayAmount", "AMOUNT", Kind::knob, fx, 1806, 200, 160, 160 },
        { "DelaySync", "", Kind::toggle, fx, 1757, 98, 70, 70 },
        { "DelayPPMode", "", Kind::toggle, fx, 1757, 158, 70, 70 },
        { "DelayTimeSync", "", Kind::toggle, fx, 1757, 206, 70, 70 },
        { "DelayState", "", Kind::led, fx, 1594, 21, 31, 31 },
        { "DelayLock", "", Kind::toggle, fx, 1957, 22, 30, 30 },

        // Reverb panel.
        { "ReverbPredelay", "PRE-DELAY", Kind::knob, fx, 2036, 54, 160, 160 },
        { "ReverbSize", "SIZE", Kind::knob, fx, 2178, 54, 160, 160 },
        { "ReverbDecay", "DECAY", Kind::knob, fx, 2036, 200, 160, 160 },
        { "ReverbDamping", "DAMPING", Kind::knob, fx, 2178, 200, 160, 160 },
        { "ReverbMix", "MIX", Kind::knob, fx, 2321, 200, 160, 160 },
        { "ReverbState", "", Kind::led, fx, 2011, 21, 31, 31 },
        { "ReverbLock", "", Kind::toggle, fx, 2475, 22, 30, 30 },
        { "ReverbPreset", "PRESET", Kind::display, fx, 2361, 105, 79, 62 },

        // Oscillator panel.
        { "PPCSync", "", Kind::toggle, main, 125, 531, 70, 70 },
        { "PPCLfoRate", "RATE", Kind::fader, main, 124, 562, 71, 394 },
        { "Portamento", "GLIDE", Kind::fader, main, 196, 562, 71, 394 },
        { "SineLfo", "SINE", Kind::fader, main, 374, 562, 71, 394 },
        { "SquareLfo", "SQUARE", Kind::fader, main, 445, 562, 71, 394 },
        { "VCO1FmShDepth", "S+H", Kind::fader, main, 516, 562, 71, 394 },
        { "VCOEnvDepth", "ENV", Kind::fader, main, 587, 562, 71, 394 },
        { "VCO1PulseWidth", "WIDTH", Kind::fader, main, 702, 562, 71, 394 },
        { "PwmLfoDepth", "LFO", Kind::fader, main, 773, 562, 71, 394 },
        { "PwmEnvDepth", "ENV", Kind::fader, main, 844, 562, 71, 394 },
        { "OctaveShift", "OCTAVE", Kind::wheel, main, 281, 645, 80, 250 },
        { "VCFModSrc", "CUTOFF MOD", Kind::switchTwoWay, main, 306, 441, 29, 64 },

        // LFO panel.
        { "LFOFreq", "RATE", Kind::fader, main, 960, 562, 71, 394 },
        { "LFORetrigger", "", Kind::toggle, main, 921, 531, 70, 70 },
        { "LFOSync", "", Kind::toggle, main, 1001, 531, 70, 70 },

        // Mixer and filter panel.
        { "NoiseAmp", "NOISE", Kind::fader, main, 1075, 563, 71, 394 },
        { "SawAmp", "SAW", Kind::fader, main, 1147, 563, 71, 394 },
        { "PulseAmp", "PULSE", Kind::fader, main, 1219, 563, 71, 394 },
        { "SubOscAmp", "SUB", Kind::fader, main, 1290, 563, 71, 394 },
        { "VCFFreq", "CUTOFF", Kind::fader, main, 1405, 563, 71, 394 },
        { "VCFResonance", "RESO", Kind::fader, main, 1476, 563, 71, 394 },
        { "VCFModDepth", "S+H", Kind::fader, main, 1583, 563, 71, 394 },
        { "VCFLfoModDepth", "LFO", Kind::fader, main, 1654, 563, 71, 394 },
        { "VCFEnvModDepth", "ENV", Kind::fader, main, 1725, 563, 71, 394 },
        { "VCFVelocity", "VELO", Kind::fader, main, 1796, 563, 71, 394 },
        { "VCAGain", "GAIN", Kind::fader, main, 1911, 563, 71, 394 },
        { "VCAModAmount", "MOD", Kind::fader, main, 1982, 563, 71, 394 },
        { "VCAVelocity", "VELO", Kind::fader, main, 2054, 563, 71, 394 },
        { "ADSRAttack", "A", Kind::fader, main, 2169, 563, 71, 394 },
        { "ADSRDecay", "D", Kind::fader, main, 2241, 563, 71, 394 },
        { "ADSRSustain", "S", Kind::fader, main, 2312, 563, 71, 394 },
        { "ADSRRelease", "R", Kind::fader, main, 2382, 563, 71, 394 },
        { "ADSRRepeat", "REPEAT", Kind::switchThreeWay, main, 2261, 443, 29, 64 },

        // Performance panel.
        { "PPCBendFlat", "FLAT", Kind::pad, main, 86, 1093, 100, 100 },
        { "PPCLfoDepth", "LFO", Kind::pad, main, 157, 1093, 100, 100 },
        { "PPCBendSharp", "SHARP", Kind::pad, main, 229, 1093, 100, 100 },
        { "KeyboardHold", "HOLD", Kind::toggle, main, 71, 1198, 100, 100 },
        { "isSequencerVisible", "SEQ", Kind::switchHorizontal, main, 256, 1223, 80, 50 },
        { "SeqArpLamp", "RUN", Kind::led, main, 337, 1209, 30, 30 },
        { "BendRange", "BEND", Kind::display, main, 81, 1330, 79, 62 },
        { "BendRangeLockOverlay", "", Kind::area, main, 81, 1330, 79, 62 },
        { "bendRangeLock", "", Kind::toggle, main, 51, 1346, 30, 30 },
        { "Vintage", "VINTAGE", Kind::bigKnob, main, 213, 1281, 160, 160 },

        // Keyboard and sequencer panel: the keyboard below the holder's top 50 rows.
        { "Keyboard", "", Kind::keyboard, main, 374, 1027, 1828, 470 },

        // Sequencer controls.
        { "SeqArpMode", "MODE", Kind::switchThreeWay, main, 448, 1133, 29, 64 },
        { "SequencerPlayMode", "PLAY", Kind::knob, main, 516, 1085, 160, 160 },
        { "SequencerRate", "RATE", Kind::knob, main, 449, 1191, 160, 160 },
        { "SequencerNoteOrder", "ORDER", Kind::knob, main, 382, 1290, 160, 160 },
        { "SequencerSwing", "SWING", Kind::knob, main, 516, 1290, 160, 160 },
        { "Record", "REC", Kind::toggle, main, 2084, 1118, 100, 100 },
        { "ResetButton", "RESET", Kind::button, main, 2084, 1200, 100, 100 },
        { "MidiDragButton", "MIDI", Kind::button, main, 2084, 1282, 100, 100 },
        { "RotateRightButton", "ROTATE RIGHT", Kind::button, main, 2084, 1364, 100, 100 },
        { "RandomiseButton", "RANDOM", Kind::button, main, 858, 1120, 100, 100 },
        { "RotateLeftButton", "ROTATE LEFT", Kind::button, main, 858, 1364, 100, 100 },
        { "SequencerLength", "LENGTH", Kind::fader, main, 949, 1031, 1146, 135 },
        { "SequencerRandomiseLowerLimit", "LOW", Kind::display, main, 684, 1248, 53, 45 },
        { "SequencerRandomiseKey", "KEY", Kind::display, main, 747, 1248, 89, 45 },
        { "SequencerRandomiseUpperLimit", "HIGH", Kind::display, main, 845, 1248, 53, 45 },
        { "NoteLock", "", Kind::toggle, main, 676, 1355, 30, 30 },
        { "VelocityLock", "", Kind::toggle, main, 878, 1355, 30, 30 },
        { "SequencerSliderView", "", Kind::switchHorizontal, main, 752, 1345, 80, 50 },
        { "NotesClickArea", "NOTE", Kind::area, main, 708, 1354, 54, 31 },
        { "VelocitiesClickArea", "VELO", Kind::area, main, 820, 1354, 54, 31 },
        { "SequencerLock", "", Kind::toggle, main, 2159, 1085, 30, 30 },
        { "ArpStepsOverlay", "", Kind::area, main, 679, 1080, 1527, 379 },
        { "ArpPlayModeOverlay", "", Kind::area, main, 506, 1080, 173, 154 },
        { "StepLockOverlay", "", Kind::area, main, 960, 1192, 1117, 225 },
        { "SequencerLockOverlay", "", Kind::area, main, 372, 1080, 1834, 379 },

        // Perform panel. The Duo switch has no place: it keeps a zero size.
        { "KeyboardMode.Mono", "MONO", Kind::toggle, main, 2214, 1070, 100, 100 },
        { "KeyboardMode.Legato", "LEGATO", Kind::toggle, main, 2322, 1070, 100, 100 },
        { "KeyboardMode.Poly", "POLY", Kind::toggle, main, 2429, 1070, 100, 100 },
        { "KeyboardMode.Duo", "", Kind::toggle, main, 0, 0, 0, 0 },
        { "Unison", "UNISON", Kind::toggle, main, 2197, 1183, 100, 100 },
        { "DetuneAmount", "DETUNE", Kind::knob, main, 2242, 1155, 160, 160 },
        { "PanSpread", "SPREAD", Kind::knob, main, 2345, 1155, 160, 160 },
        { "PanMode", "PAN", Kind::toggle, main, 2447, 1183, 100, 100 },
        { "Polyphony", "VOICES", Kind::display, main, 2243, 1330, 79, 62 },
        { "OutputAmp", "OUTPUT", Kind::bigKnob, main, 2380, 1281, 160, 160 },
    };

    // After this call the table holds the fixed rows plus the 64 step rows.
    addSteps (entries);
    return entries;
}

const Entry* findIn (const std::vector<Entry>& entries, const juce::String& key)
{
    // Linear search in table order. The juce::String is compared to each raw key, the first equal
    // key wins, and nullptr means no entry matched.
    for (const auto& e : entries)
        if (key == e.key)
            return &e;

    return nullptr;
}
} // namespace

const std::vector<Entry>& sections()
{
    // Initialised once, on the first call, even if first calls are concurrent (a static local),
    // and never modified afterwards.
    static const auto table = makeSections();
    return table;
}

const std::vector<Entry>& controls()
{
    static const auto table = makeControls();
    return table;
}

const Entry* find (const juce::String& key)
{
    // Controls are searched before sections, so a key present in both resolves to the control. An
    // unknown key returns nullptr.
    if (const auto* control = findIn (controls(), key))
        return control;

    return findIn (sections(), key);
}

juce::Rectangle<int> inCollapsedView (const Entry& entry)
{
    // Effects-strip entries are not part of the collapsed view, so they get an empty rectangle.
    if (entry.area == Area::effectsStrip)
        return {};

    // Main entries move up by mainSectionTop, from the extended view's coordinates into those of
    // the view without the effects band.
    return entry.bounds().translated (0, -mainSectionTop);
}

juce::Rectangle<int> stepDisplayBounds (int step)
{
    // Step indices run from 0 to 15 and are not checked. Each part is centred on stepX[step]: the
    // 53-wide display starts 26 left of it, the 71-wide faders 37 left, and the 20-wide light 11
    // left.
    return { stepX[(size_t) step] - 26, 1148, 53, 45 };
}

juce::Rectangle<int> stepNoteFaderBounds (int step)
{
    // The note fader sits 2 units lower than the velocity fader, at 1131 against 1129.
    return { stepX[(size_t) step] - 37, 1131, 71, 347 };
}

juce::Rectangle<int> stepVelocityFaderBounds (int step)
{
    return { stepX[(size_t) step] - 37, 1129, 71, 347 };
}

juce::Rectangle<int> stepLightBounds (int step)
{
    return { stepX[(size_t) step] - 11, 1436, 20, 20 };
}

juce::Rectangle<int> lengthOverlayBounds (int length, bool extended)
{
    // A length below 1 gives an empty rectangle, as does a length of 16 or more, which leaves no
    // step past the length.
    if (length < 1 || length >= 16)
        return {};

    // The overlay runs from the left edge of the display of step index length, which is the first
    // step past the length, to 26 right of the last step's centre; for example, length 4 covers
    // indices 4 to 15.
    const auto left = stepX[(size_t) length] - 26;
    const auto right = stepX[15] + 26;
    const auto w = std::abs (right - left);
    // For a positive width, w / 2 - (w - 1) / 2 is 1 when w is even and 0 when it is odd, so width
    // 10 starts at min + 1 and width 11 at min.
    const auto x = std::min (left, right) + w / 2 - (w - 1) / 2;
    // Top and bottom come from separate constants for each view, so the overlay's height differs
    // between the extended and the collapsed view.
    const auto top = extended ? lengthOverlayTopExtended : lengthOverlayTopCollapsed;
    const auto bottom = extended ? lengthOverlayBottomExtended : lengthOverlayBottomCollapsed;
    return { x, top, w, bottom - top };
}
} // namespace Vellix_LayoutTable
