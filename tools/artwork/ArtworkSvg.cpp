/*
 * Builds the SVG text of the embedded icons by file name: svgIcon matches the name and wraps a
 * body of black-filled shapes in a root element made by svg. Most bodies are literal paths, while
 * the gear is computed point by point, with each coordinate formatted by number. The heart, arrow
 * and fork bodies each serve two names. A name no branch matches asserts in debug builds and
 * returns an empty string.
 */
#include "tools/artwork/ArtworkPainters.h"

namespace vellix::artwork
{
namespace
{
// The viewBox has the same size as width and height, so one unit in a body is one pixel of the
// icon's nominal size.
juce::String svg (int width, int height, const juce::String& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + juce::String (width) + "\" height=\"" + juce::String (height)
        + "\" viewBox=\"0 0 " + juce::String (width) + " " + juce::String (height) + "\">\n" + body + "</svg>\n";
}

// Two decimals, then trailing zeros and a bare dot are stripped: 13.5 gives "13.50" then "13.5",
// and 20 gives "20.00", "20." and then "20".
juce::String number (double v)
{
    return juce::String (v, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

/** A gear: teeth round a ring with a hole, as one even-odd path. */
juce::String gear (double cx, double cy, double outer, double inner, double hole, int teeth)
{
    juce::String d;
    // Each tooth takes four points, two at the outer radius for its top and two at the inner
    // radius for the gap after it, so 8 teeth give 32 points 11.25 degrees apart.
    const auto step = juce::MathConstants<double>::twoPi / (teeth * 4);
    for (int i = 0; i < teeth * 4; ++i)
    {
        const auto r = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        // The half-step offset centres tooth 0 on 12 o'clock, with its points at minus and plus
        // half a step; angles run clockwise from the top because x uses sin and y subtracts cos,
        // as SVG's y grows downwards.
        const auto a = step * (i - 0.5);
        d << (i == 0 ? "M" : "L") << number (cx + r * std::sin (a)) << " " << number (cy - r * std::cos (a)) << " ";
    }
    d << "Z ";
    // The hole is a circle made of two half arcs, from the rightmost point to the leftmost and
    // back; the even-odd fill cuts it out of the toothed shape.
    d << "M" << number (cx + hole) << " " << number (cy) << " A" << number (hole) << " " << number (hole) << " 0 1 0 "
      << number (cx - hole) << " " << number (cy) << " A" << number (hole) << " " << number (hole) << " 0 1 0 " << number (cx + hole)
      << " " << number (cy) << " Z";
    return "  <path fill=\"#000000\" fill-rule=\"evenodd\" d=\"" + d + "\"/>\n";
}

const juce::String heart = "M20 35 C9 27 3 21 3 13 C3 7 8 3 13 3 C16 3 19 5 20 8 C21 5 24 3 27 3 C32 3 37 7 37 13 C37 21 31 27 20 35 Z";

juce::String arrowCurve (bool mirrored)
{
    // A curved arrow pointing left (undo); the mirror image points right (redo).
    const juce::String body = "  <path fill=\"#000000\" d=\"M15 5 L3 14 L15 23 L15 17 C24 17 30 20 33 31 C34 20 28 11 15 11 Z\"/>\n";
    // Unmirrored, the arrow points left.
    if (! mirrored)
        return body;
    // scale(-1 1) flips x, and translating by 37, the icon's width, brings the mirrored arrow back
    // into 0 to 37.
    return "  <g transform=\"translate(37 0) scale(-1 1)\">\n" + body + "  </g>\n";
}

juce::String fork (bool waves)
{
    juce::String body;
    // Tines, bridge and handle of the tuning fork, centred in 48 x 50.
    body << "  <path fill=\"#000000\" d=\"M18 4 L22 4 L22 26 C22 29 26 29 26 26 L26 4 L30 4 L30 27 C30 32 27 34 26 34 L26 47 L22 47 L22 34 C21 34 18 32 18 27 Z\"/>\n";
    // Two arcs on each side, the right pair mirroring the left about x = 24.
    if (waves)
    {
        body << "  <path fill=\"#000000\" d=\"M11 9 L13 11 C9 15 9 21 13 25 L11 27 C6 22 6 14 11 9 Z\"/>\n";
        body << "  <path fill=\"#000000\" d=\"M6 5 L8 7 C2 13 2 23 8 29 L6 31 C-1 24 -1 12 6 5 Z\"/>\n";
        body << "  <path fill=\"#000000\" d=\"M37 9 L35 11 C39 15 39 21 35 25 L37 27 C42 22 42 14 37 9 Z\"/>\n";
        body << "  <path fill=\"#000000\" d=\"M42 5 L40 7 C46 13 46 23 40 29 L42 31 C49 24 49 12 42 5 Z\"/>\n";
    }
    return body;
}
} // namespace

juce::String svgIcon (const juce::String& name)
{
    // Centre (20, 20), tooth tips at 18 and gaps at 13.5, so the gear leaves a 2-pixel margin in
    // the 40 box; the hole's radius is 6.
    if (name == "settings.svg")
        return svg (40, 40, gear (20, 20, 18, 13.5, 6, 8));

    if (name == "browse.svg")
        return svg (40, 40, "  <rect fill=\"#000000\" x=\"4\" y=\"7\" width=\"6\" height=\"6\" rx=\"1\"/>\n"
                            "  <rect fill=\"#000000\" x=\"14\" y=\"8\" width=\"22\" height=\"4\" rx=\"2\"/>\n"
                            "  <rect fill=\"#000000\" x=\"4\" y=\"17\" width=\"6\" height=\"6\" rx=\"1\"/>\n"
                            "  <rect fill=\"#000000\" x=\"14\" y=\"18\" width=\"22\" height=\"4\" rx=\"2\"/>\n"
                            "  <rect fill=\"#000000\" x=\"4\" y=\"27\" width=\"6\" height=\"6\" rx=\"1\"/>\n"
                            "  <rect fill=\"#000000\" x=\"14\" y=\"28\" width=\"22\" height=\"4\" rx=\"2\"/>\n");

    if (name == "save.svg")
        return svg (40, 40, "  <path fill=\"#000000\" fill-rule=\"evenodd\" d=\"M5 4 L30 4 L36 10 L36 36 L5 36 Z "
                            "M10 8 L10 16 L28 16 L28 8 Z M11 22 L11 32 L30 32 L30 22 Z\"/>\n"
                            "  <rect fill=\"#000000\" x=\"22\" y=\"9\" width=\"4\" height=\"6\"/>\n");

    if (name == "up-filled.svg")
        return svg (40, 40, "  <path fill=\"#000000\" d=\"M20 9 L35 30 L5 30 Z\"/>\n");

    if (name == "down-filled.svg")
        return svg (40, 40, "  <path fill=\"#000000\" d=\"M5 10 L35 10 L20 31 Z\"/>\n");

    if (name == "heart-filled.svg")
        return svg (40, 40, "  <path fill=\"#000000\" d=\"" + heart + "\"/>\n");

    // The inner contour follows the heart about 3.5 units inside it, and the even-odd fill leaves
    // only the band between the two.
    if (name == "heart-outline.svg")
        return svg (40, 40, "  <path fill=\"#000000\" fill-rule=\"evenodd\" d=\"" + heart + " M20 30.5 C29 24 33.5 19 33.5 13 C33.5 9 30.5 6.5 27 6.5 C24.5 6.5 22.5 8 21.7 10.5 L20 14 L18.3 10.5 "
                                                                                            "C17.5 8 15.5 6.5 13 6.5 C9.5 6.5 6.5 9 6.5 13 C6.5 19 11 24 20 30.5 Z\"/>\n");

    if (name == "expand.svg")
        return svg (40, 40, "  <path fill=\"#000000\" d=\"M4 4 L16 4 L12 8 L17 13 L13 17 L8 12 L4 16 Z\"/>\n"
                            "  <path fill=\"#000000\" d=\"M36 36 L24 36 L28 32 L23 27 L27 23 L32 28 L36 24 Z\"/>\n");

    if (name == "retract.svg")
        return svg (40, 40, "  <path fill=\"#000000\" d=\"M17 17 L5 17 L9 13 L4 8 L8 4 L13 9 L17 5 Z\"/>\n"
                            "  <path fill=\"#000000\" d=\"M23 23 L35 23 L31 27 L36 32 L32 36 L27 31 L23 35 Z\"/>\n");

    if (name == "undo.svg")
        return svg (37, 38, arrowCurve (false));

    if (name == "redo.svg")
        return svg (37, 38, arrowCurve (true));

    if (name == "tune-on.svg")
        return svg (48, 50, fork (true));

    if (name == "tune-off-wide.svg")
        return svg (48, 50, fork (false));

    if (name == "tempo.svg")
        return svg (35, 50, "  <path fill=\"#000000\" fill-rule=\"evenodd\" d=\"M12 3 L23 3 L32 46 L3 46 Z M14 8 L8.5 35 L26.5 35 L21 8 Z\"/>\n"
                            "  <path fill=\"#000000\" d=\"M16.5 33 L27 9 L29.5 10 L19.5 34 Z\"/>\n"
                            "  <rect fill=\"#000000\" x=\"23\" y=\"11\" width=\"7\" height=\"5\" rx=\"1\"/>\n");

    // No icon is made for any other name.
    jassertfalse;
    return {};
}
} // namespace vellix::artwork
