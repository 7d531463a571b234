/*
 * Lists every picture the artwork generator paints, the SVG icon names it emits, and the output
 * subfolder for each destination. pictures() and svgIcons() build function-local statics on their
 * first call and hand back references to them, so every caller walks the same storage and no setup
 * call is needed first. The generator's main loop walks pictures() to paint, encode and write each
 * entry under folderFor(destination). Frame cutting later finds an entry again by its path.
 */
#include "tools/artwork/ArtworkCatalogue.h"

namespace vellix::artwork
{
// The table is grouped as archive, loose, then binary, and the generator paints, writes and lists
// thumbnails in this same order. A strip's full height is frameHeight × numFrames, so the
// 127-frame big knob is 160 × 20320. One path, 3D/vellix-square-push-button.png, appears twice,
// under archive and under loose, with the same size and frame count. A lookup that takes the first
// entry with a matching path gets the archive one.
const std::vector<Picture>& pictures()
{
    // The one-letter aliases keep each row short enough to read as a single line: path,
    // destination, frame width, frame height, frame count.
    constexpr auto A = Destination::archive;
    constexpr auto L = Destination::loose;
    constexpr auto B = Destination::binary;

    // Sizes are those of the rectangles the controls are drawn into; frame counts are those
    // the controls cut their strips into.
    static const std::vector<Picture> table {
        { "3D/vellix-2way-horizontal-switch.png", A, 80, 50, 2 },
        { "3D/vellix-2way-vertical-switch.png", A, 29, 64, 2 },
        { "3D/vellix-3way-vertical-switch.png", A, 29, 64, 3 },
        { "3D/vellix-LED-green.png", A, 40, 40, 2 },
        { "3D/vellix-LED-red.png", A, 40, 40, 2 },
        { "3D/vellix-backgrounds/vellix-faders-background.png", A, 2579, 1495, 1 },
        { "3D/vellix-backgrounds/vellix-keyboard-background.png", A, 2579, 1495, 1 },
        { "3D/vellix-big-knob.png", A, 160, 160, 127 },
        { "3D/vellix-bigknob-glow-dark.png", A, 160, 160, 100 },
        { "3D/vellix-displays/bend-range.png", A, 79, 62, 24 },
        { "3D/vellix-displays/note-mode-wide.png", A, 89, 45, 49 },
        { "3D/vellix-displays/note-mode.png", A, 53, 45, 108 },
        { "3D/vellix-displays/polyphony.png", A, 79, 62, 6 },
        { "3D/vellix-displays/reverb-preset.png", A, 79, 62, 5 },
        { "3D/vellix-displays/velo-mode.png", A, 53, 45, 128 },
        { "3D/vellix-fader-caps/fader-cap-blue.png", A, 71, 52, 1 },
        { "3D/vellix-fader-caps/fader-cap-green-dark.png", A, 71, 52, 1 },
        { "3D/vellix-fader-caps/fader-cap-green.png", A, 71, 52, 1 },
        { "3D/vellix-fader-caps/fader-cap-orange-dark.png", A, 71, 52, 1 },
        { "3D/vellix-fader-caps/fader-cap-orange.png", A, 71, 52, 1 },
        { "3D/vellix-fader-caps/fader-cap-pink.png", A, 71, 52, 1 },
        { "3D/vellix-fader-caps/fader-cap-purple.png", A, 71, 52, 1 },
        { "3D/vellix-fader-caps/fader-cap-red.png", A, 71, 52, 1 },
        { "3D/vellix-fader-caps/fader-cap-white.png", A, 71, 52, 1 },
        { "3D/vellix-fader-caps/fader-cap-yellow.png", A, 71, 52, 1 },
        { "3D/vellix-faders/fader-horizontal-centered.png", A, 1146, 135, 16 },
        { "3D/vellix-faders/fader-internal-long-glow.png", A, 31, 342, 100 },
        { "3D/vellix-faders/fader-internal-single.png", A, 11, 40, 1 },
        { "3D/vellix-icons/vellix-crossfeed-icon-orange.png", A, 70, 70, 2 },
        { "3D/vellix-icons/vellix-link-icon-orange.png", A, 70, 70, 2 },
        { "3D/vellix-icons/vellix-retrig-icon-orange.png", A, 70, 70, 2 },
        { "3D/vellix-icons/vellix-sync-icon-orange.png", A, 70, 70, 2 },
        { "3D/vellix-keyboard/black-key-down.png", A, 65, 305, 1 },
        { "3D/vellix-keyboard/black-key-up.png", A, 65, 305, 1 },
        { "3D/vellix-keyboard/white-key-down.png", A, 86, 470, 1 },
        { "3D/vellix-keyboard/white-key-up.png", A, 86, 470, 1 },
        { "3D/vellix-orange-switch.png", A, 100, 100, 2 },
        { "3D/vellix-ppc-button.png", A, 100, 100, 2 },
        { "3D/vellix-small-knob.png", A, 160, 160, 127 },
        { "3D/vellix-smallknob-glow-dark.png", A, 160, 160, 100 },
        { "3D/vellix-square-push-button.png", A, 100, 100, 4 },
        { "3D/vellix-transpose-wheel.png", A, 80, 250, 127 },
        { "3D/vellix-xlfo-waveforms/xlfo-waveform-1-orange.png", A, 70, 70, 2 },
        { "3D/vellix-xlfo-waveforms/xlfo-waveform-2-orange.png", A, 70, 70, 2 },
        { "3D/vellix-xlfo-waveforms/xlfo-waveform-3-orange.png", A, 70, 70, 2 },
        { "3D/vellix-xlfo-waveforms/xlfo-waveform-4-orange.png", A, 70, 70, 2 },
        { "3D/vellix-xlfo-waveforms/xlfo-waveform-5-orange.png", A, 70, 70, 2 },
        { "3D/vellix-xlfo-waveforms/xlfo-waveform-6-orange.png", A, 70, 70, 2 },
        { "Lock-closed-39x39.png", A, 39, 39, 1 },
        { "Lock-open-39x39.png", A, 39, 39, 1 },
        { "XMod-Focus-Glow/xmod-focus-corner-1.png", A, 19, 19, 1 },
        { "XMod-Focus-Glow/xmod-focus-corner-2.png", A, 19, 19, 1 },
        { "XMod-Focus-Glow/xmod-focus-corner-3.png", A, 19, 19, 1 },
        { "XMod-Focus-Glow/xmod-focus-corner-4.png", A, 19, 19, 1 },
        { "channel grading green (GR).png", A, 55, 300, 1 },

        { "Grey switch BLACK-DWN.png", L, 41, 61, 1 },
        { "Grey switch BLACK-UP.png", L, 41, 61, 1 },
        { "Grey switch-on-41x61.png", L, 41, 61, 1 },
        { "Grey switch-off-41x61.png", L, 41, 61, 1 },
        { "Waveforms/Waveform-5-on.png", L, 70, 70, 1 },
        { "Waveforms/Waveform-5-off.png", L, 70, 70, 1 },
        { "Waveforms/Waveform-6-on.png", L, 70, 70, 1 },
        { "Waveforms/Waveform-6-off.png", L, 70, 70, 1 },
        { "3D/vellix-square-push-button.png", L, 100, 100, 4 },

        { "ZD-grey.png", B, 200, 76, 1 },
        { "ZD-logo-white-orange-dot.png", B, 400, 152, 1 },
        { "alpha_icon.png", B, 50, 50, 1 },
        { "delete_icon.png", B, 50, 50, 1 },
        { "exit_icon.png", B, 50, 50, 1 },
        { "folder_icon.png", B, 50, 40, 1 },
        { "heart_icon.png", B, 50, 50, 1 },
        { "heart_outline_icon.png", B, 50, 50, 1 },
        { "minus_icon.png", B, 50, 50, 1 },
        { "plus_icon.PNG", B, 50, 50, 1 },
        { "refresh_icon.PNG", B, 50, 50, 1 },
        { "sort_icon.png", B, 50, 50, 1 },
    };
    // The static vector lives until the program exits, so the returned reference stays valid for
    // every caller.
    return table;
}

// Only the file names are kept here. The text of each icon comes from svgIcon(), and the generator
// writes each one under the binary folder with the same name.
const juce::StringArray& svgIcons()
{
    static const juce::StringArray names { "browse.svg", "down-filled.svg", "expand.svg", "heart-filled.svg",
                                           "heart-outline.svg", "redo.svg", "retract.svg", "save.svg",
                                           "settings.svg", "tempo.svg", "tune-off-wide.svg", "tune-on.svg",
                                           "undo.svg", "up-filled.svg" };
    return names;
}

// The names match the three folders the generator writes below its output folder. For example, a
// loose picture at Waveforms/Waveform-5-on.png ends up as
// <output>/loose/Waveforms/Waveform-5-on.png.
juce::String folderFor (Destination destination)
{
    switch (destination)
    {
        case Destination::archive:
            return "archive";
        case Destination::loose:
            return "loose";
        case Destination::binary:
            return "binary";
    }

    // The switch returns for each of the three enumerators, so this is reached only with a value
    // outside them. Without it, flowing off the end of a value-returning function would be
    // undefined behaviour.
    return {};
}
} // namespace vellix::artwork
