/*
 * Draws the control artwork as images. paintPicture matches a Picture's path or file name against
 * known families, first match winning, and hands a per-frame painter to stack. stack builds one
 * tall transparent ARGB image with the frames laid top to bottom, and it clips each painter to its
 * own strip. The painters draw with juce::Graphics and the StyleSheet colours, sharing helpers for
 * shadows, glows, arrowheads and wave shapes. The frame index becomes the control's value or
 * state: knob angle, glow strength, lever position, or pressed and lit. Backgrounds skip stack and
 * go to paintBackground, and verticalSelectorLeverY is the one geometry helper outside the
 * anonymous namespace.
 */
#include "tools/artwork/ArtworkPainters.h"

#include <functional>

namespace vellix::artwork
{
namespace
{
using FramePainter = std::function<void (juce::Graphics&, juce::Rectangle<float>, int frame)>;

// Frame i occupies rows i*frameHeight up to (i+1)*frameHeight. For example, frameHeight 60 and
// numFrames 3 give a 180-pixel-tall image with frame 2 starting at y 120. A painter gets that area
// in image coordinates, not an origin-based rectangle.
juce::Image stack (const Picture& p, const FramePainter& paintFrame)
{
    // The last argument clears the image, so anything a painter leaves undrawn stays transparent.
    juce::Image image (juce::Image::ARGB, p.frameWidth, p.frameHeight * p.numFrames, true);
    juce::Graphics g (image);

    for (int i = 0; i < p.numFrames; ++i)
    {
        // Restores the clip after each frame, so each reduceClipRegion applies to one strip only
        // and does not pile up across frames.
        juce::Graphics::ScopedSaveState state (g);
        const juce::Rectangle<int> area (0, i * p.frameHeight, p.frameWidth, p.frameHeight);
        // Clipping stops wide strokes, glows and the shapes deliberately pushed past the frame
        // edge, such as the key tops, from bleeding into neighbouring frames.
        g.reduceClipRegion (area);
        paintFrame (g, area.toFloat(), i);
    }

    return image;
}

// Uses JUCE's angle convention: zero points up and angles grow clockwise. addCentredArc uses the
// same convention, so points from here line up with arcs drawn by the same angle.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return centre.getPointOnCircumference (radius, angle);
}

// A radial fade from 55% black at the centre to clear at 1.35 * radius, centred offset pixels
// below the control. The filled circle has a diameter of 2.7 * radius, so the fade reaches
// transparent exactly at its rim and leaves no hard edge.
void softShadow (juce::Graphics& g, juce::Point<float> centre, float radius, float offset)
{
    const auto c = centre.translated (0.0f, offset);
    juce::ColourGradient shade (juce::Colours::black.withAlpha (0.55f), c, juce::Colours::transparentBlack,
                                c.translated (radius * 1.35f, 0.0f), true);
    g.setGradientFill (shade);
    g.fillEllipse (juce::Rectangle<float> (radius * 2.7f, radius * 2.7f).withCentre (c));
}

// Fills a circle of radius outer that stays at full alpha out to radius inner and then fades to
// clear at outer. A zero or negative alpha draws nothing.
void glowDisc (juce::Graphics& g, juce::Point<float> centre, float inner, float outer, juce::Colour colour, float alpha)
{
    if (alpha <= 0.0f)
        return;

    juce::ColourGradient glow (colour.withAlpha (alpha), centre, colour.withAlpha (0.0f), centre.translated (outer, 0.0f), true);
    // The extra stop at inner / outer keeps the colour solid up to inner. For example, inner 10
    // and outer 36 put the stop at about 0.28. jlimit caps it at 0.99 so it stays below the end
    // colour at position 1.
    glow.addColour (juce::jlimit (0.0, 0.99, (double) (inner / outer)), colour.withAlpha (alpha));
    g.setGradientFill (glow);
    g.fillEllipse (juce::Rectangle<float> (outer * 2.0f, outer * 2.0f).withCentre (centre));
}

// --- Knobs ---------------------------------------------------------------------------------

void paintKnob (juce::Graphics& g, juce::Rectangle<float> frame, float radius, float proportion)
{
    // Draws one knob frame at the given value proportion from 0 to 1. The pointer, the value arc
    // and the knurling all use the same angle, so they turn together.
    const auto c = frame.getCentre();
    // A linear map from the value to the sweep: 0 gives knobStartAngle, 1 gives knobEndAngle, and
    // 0.5 gives the midpoint between them.
    const auto angle = knobStartAngle + proportion * (knobEndAngle - knobStartAngle);
    const auto arcRadius = knobArcRadius (radius) - 2.5f; // the track's stroke reaches 2.5 further

    // Travel and value arcs round the body.
    juce::Path track;
    track.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, knobStartAngle, knobEndAngle, true);
    g.setColour (StyleSheet::Recess);
    g.strokePath (track, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // At zero the value arc would have no length, so it is skipped and the lowest frame shows no
    // orange.
    if (proportion > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, knobStartAngle, angle, true);
        g.setColour (StyleSheet::Orange.withAlpha (0.85f));
        g.strokePath (value, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The shadow is drawn before the skirt, so the body covers its centre and only the rim of the
    // fade shows below the knob.
    softShadow (g, c, radius, radius * 0.12f);

    // Knurled skirt, then the cap.
    const auto skirt = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c);
    juce::ColourGradient skirtFill (juce::Colour (0xff4a4d53), skirt.getTopLeft(), juce::Colour (0xff121315), skirt.getBottomRight(), false);
    g.setGradientFill (skirtFill);
    g.fillEllipse (skirt);

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // 48 dark ticks run from 0.86 r to just inside the rim, offset by the knob angle so the
    // knurling rotates with the value. The cap drawn next has radius 0.84 r, so only the ring
    // between the cap and the rim shows them.
    for (int i = 0; i < 48; ++i)
    {
        const auto a = angle + (float) i * juce::MathConstants<float>::twoPi / 48.0f;
        g.drawLine (juce::Line<float> (onCircle (c, radius * 0.86f, a), onCircle (c, radius - 0.5f, a)), 1.2f);
    }

    // Reducing by 0.16 r on each side leaves a cap of radius 0.84 r. The pointer below ends at
    // 0.80 r, so it stays on the cap.
    const auto cap = skirt.reduced (radius * 0.16f);
    juce::ColourGradient capFill (juce::Colour (0xff3c3f45), cap.getTopLeft(), juce::Colour (0xff1b1c1f), cap.getBottomRight(), false);
    g.setGradientFill (capFill);
    g.fillEllipse (cap);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawEllipse (cap.reduced (0.5f), 1.0f);

    // Pointer: an orange line from near the centre to the cap's edge.
    g.setColour (StyleSheet::Orange);
    // The pointer width scales with the knob but never drops below 3 pixels, so it stays visible
    // on small knobs.
    g.drawLine (juce::Line<float> (onCircle (c, radius * 0.22f, angle), onCircle (c, radius * 0.80f, angle)),
                juce::jmax (3.0f, radius * 0.11f));
}

// Frame index 0 to 99 maps linearly to glow strength. Frame 0 gives alpha 0, which glowDisc skips,
// and frame 99 gives alpha 0.85. The glow fades out 26 pixels beyond the knob radius.
void paintKnobGlow (juce::Graphics& g, juce::Rectangle<float> frame, float radius, int frameIndex)
{
    const auto amount = (float) frameIndex / 99.0f;
    glowDisc (g, frame.getCentre(), radius, radius + 26.0f, StyleSheet::XModBlue, 0.85f * amount);
}

// --- Faders --------------------------------------------------------------------------------

void paintFaderCap (juce::Graphics& g, juce::Rectangle<float> frame, juce::Colour colour)
{
    // Draws a fader cap that is the same in every frame. The body is inset 7 pixels left and right
    // and 4 pixels top and bottom, and its shadow is the same shape shifted down 2.5 pixels.
    const auto body = frame.reduced (7.0f, 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (body.translated (0.0f, 2.5f), 5.0f);

    // A horizontal gradient whose only y coordinate is 0, so the shading varies across the cap's
    // width. The stop at 0.45 places the mid tone a little left of centre.
    juce::ColourGradient fill (juce::Colour (0xff45484e), body.getX(), 0.0f, juce::Colour (0xff1c1d20), body.getRight(), 0.0f, false);
    fill.addColour (0.45, juce::Colour (0xff33363b));
    g.setGradientFill (fill);
    g.fillRoundedRectangle (body, 5.0f);

    // Ridges above and below the colour stripe.
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // Three ridges on each side of the stripe, at 8, 13 and 18 pixels from the centre. The stripe
    // below reaches only 2.5 pixels from the centre, so the innermost ridge keeps clear of it.
    // drawHorizontalLine takes an int row, so the y value is truncated.
    for (int i = 1; i <= 3; ++i)
    {
        const auto dy = 5.0f * (float) i;
        g.drawHorizontalLine ((int) (body.getCentreY() - 3.0f - dy), body.getX() + 5.0f, body.getRight() - 5.0f);
        g.drawHorizontalLine ((int) (body.getCentreY() + 3.0f + dy), body.getX() + 5.0f, body.getRight() - 5.0f);
    }

    g.setColour (colour);
    // The colour stripe is 5 pixels tall and 8 pixels narrower than the body, centred on it.
    g.fillRoundedRectangle (juce::Rectangle<float> (body.getWidth() - 8.0f, 5.0f).withCentre (body.getCentre()), 1.5f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawRoundedRectangle (body.reduced (0.5f), 5.0f, 1.0f);
}

void paintFaderGlow (juce::Graphics& g, juce::Rectangle<float> frame, int frameIndex)
{
    // Only the glow: the channel itself is part of the background, and the look draws frame 0
    // whenever a fader is not modulated, so that frame is empty.
    const auto amount = (float) frameIndex / 99.0f;

    // Frame 0 gives an amount of 0 and draws nothing, which keeps the unmodulated frame empty.
    // Frame 50, for example, gives a peak alpha of about 0.45.
    if (amount > 0.0f)
    {
        // Around the channel, not over it.
        juce::Graphics::ScopedSaveState state (g);
        // Cuts an 11-pixel-wide column out of the clip down the centre of the frame, so the glow
        // lies on both sides of the channel. The save state above removes the cut when the block
        // ends.
        g.excludeClipRegion (juce::Rectangle<float> (11.0f, frame.getHeight()).withCentre (frame.getCentre()).toNearestInt());
        // The gradient is clear at both side edges and strongest at the midpoint stop, so the
        // light is brightest next to the channel.
        juce::ColourGradient glow (StyleSheet::XModBlue.withAlpha (0.0f), frame.getX(), 0.0f,
                                   StyleSheet::XModBlue.withAlpha (0.0f), frame.getRight(), 0.0f, false);
        glow.addColour (0.5, StyleSheet::XModBlue.withAlpha (0.9f * amount));
        g.setGradientFill (glow);
        g.fillRoundedRectangle (frame.reduced (0.0f, 2.0f), 10.0f);
    }
}

// Draws a vertical orange fill, clear at the top, at 75% alpha 70% of the way down, and solid at
// the bottom. The gradient's x is fixed at 0, so only height matters.
void paintChannelLight (juce::Graphics& g, juce::Rectangle<float> frame)
{
    juce::ColourGradient light (StyleSheet::Orange.withAlpha (0.0f), 0.0f, frame.getY(), StyleSheet::Orange, 0.0f, frame.getBottom(), false);
    light.addColour (0.7, StyleSheet::Orange.withAlpha (0.75f));
    g.setGradientFill (light);
    g.fillRect (frame);
}

// Each frame puts the cap on one of numFrames evenly spaced positions between left and right.
// Frame 0 sits at left and the last frame at right. numFrames must be at least 2, or the divisor
// is zero.
void paintHorizontalFader (juce::Graphics& g, juce::Rectangle<float> frame, int frameIndex, int numFrames)
{
    // The length fader: a channel along the step columns, the cap on the column of the length.
    const auto slotY = frame.getCentreY();
    const auto left = frame.getX() + 38.0f;
    const auto right = frame.getRight() - 51.0f;
    // For example, a frame at x 0 and 489 wide gives left 38 and right 438. With 5 frames, frame 2
    // lands at x 238.
    const auto x = left + (right - left) * (float) frameIndex / (float) (numFrames - 1);

    g.setColour (StyleSheet::Recess);
    // The recessed slot reaches 6 pixels past both ends of the travel. The orange fill below
    // starts 3 pixels before left and grows to the cap's centre, so it lengthens with the value.
    g.fillRoundedRectangle (juce::Rectangle<float> (left - 6.0f, slotY - 5.5f, right - left + 12.0f, 11.0f), 5.5f);
    g.setColour (StyleSheet::Orange.withAlpha (0.8f));
    g.fillRoundedRectangle (juce::Rectangle<float> (left - 3.0f, slotY - 2.5f, x - left + 3.0f, 5.0f), 2.5f);

    // The cap is 40 by 62 pixels and centred on the current position. It is drawn after the fill,
    // so it hides the fill's end.
    const auto cap = juce::Rectangle<float> (40.0f, 62.0f).withCentre ({ x, slotY });
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (cap.translated (0.0f, 3.0f), 5.0f);
    juce::ColourGradient fill (juce::Colour (0xff45484e), cap.getX(), cap.getY(), juce::Colour (0xff1c1d20), cap.getX(), cap.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (cap, 5.0f);
    g.setColour (StyleSheet::Orange);
    g.fillRoundedRectangle (juce::Rectangle<float> (5.0f, cap.getHeight() - 14.0f).withCentre (cap.getCentre()), 1.5f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawRoundedRectangle (cap.reduced (0.5f), 5.0f, 1.0f);
}

// --- Wheel ---------------------------------------------------------------------------------

void paintWheel (juce::Graphics& g, juce::Rectangle<float> frame, int frameIndex, int numFrames)
{
    // Normalised value from 0 at frame 0 to 1 at the last frame. As in the fader, numFrames must
    // be at least 2.
    const auto p = (float) frameIndex / (float) (numFrames - 1);
    const auto well = frame.reduced (6.0f, 4.0f);
    g.setColour (StyleSheet::Recess);
    g.fillRoundedRectangle (well, 8.0f);

    const auto drum = well.reduced (7.0f, 6.0f);
    // Dark at the top and bottom edges and light in the middle, which makes the flat drum look
    // rounded.
    juce::ColourGradient shade (juce::Colour (0xff0f1012), 0.0f, drum.getY(), juce::Colour (0xff0f1012), 0.0f, drum.getBottom(), false);
    shade.addColour (0.5, juce::Colour (0xff3b3e44));
    g.setGradientFill (shade);
    g.fillRoundedRectangle (drum, 6.0f);

    // Ridges turn with the wheel: they move up as the value grows, denser towards the edges.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (drum.toNearestInt());
    // The wheel turns through 0.9 pi radians over its full range.
    const auto travel = juce::MathConstants<float>::pi * 0.9f;
    const auto phase = p * travel;
    const auto halfHeight = drum.getHeight() * 0.5f;

    // 81 ridges 0.12 radians apart, taken as angles round the drum. The sweep is wider than the
    // visible half, so ridges are present at every phase.
    for (int k = -40; k <= 40; ++k)
    {
        const auto a = (float) k * 0.12f - phase + travel * 0.5f;
        // Angles past a quarter turn either way are on the back of the drum and are skipped.
        if (std::abs (a) >= juce::MathConstants<float>::halfPi)
            continue;

        // The sine projection bunches ridges near the top and bottom edges. The cos-scaled alpha
        // fades them as they turn away from view.
        const auto y = drum.getCentreY() + std::sin (a) * halfHeight;
        g.setColour (juce::Colours::black.withAlpha (0.45f * std::cos (a)));
        g.fillRect (drum.getX() + 2.0f, y - 1.0f, drum.getWidth() - 4.0f, 2.0f);
    }

    // The marker on the drum: the position of the value.
    const auto markerAngle = travel * 0.5f - phase;
    const auto markerY = drum.getCentreY() + std::sin (markerAngle) * halfHeight * 0.92f;
    g.setColour (StyleSheet::Orange);
    g.fillRoundedRectangle (drum.getX() + 4.0f, markerY - 3.0f, drum.getWidth() - 8.0f, 6.0f, 2.0f);
}

// --- Switches, buttons, LEDs ---------------------------------------------------------------

void paintLever (juce::Graphics& g, juce::Rectangle<float> frame, juce::Point<float> leverCentre, bool horizontal)
{
    // The slot is a narrow pill along the lever's travel. When horizontal it keeps 28% of the
    // frame height, and when vertical it keeps 32% of the width.
    const auto slot = horizontal ? frame.reduced (8.0f, frame.getHeight() * 0.36f) : frame.reduced (frame.getWidth() * 0.34f, 6.0f);
    g.setColour (StyleSheet::Recess);
    // A corner radius of half the shorter side gives the slot fully round ends.
    g.fillRoundedRectangle (slot, juce::jmin (slot.getWidth(), slot.getHeight()) * 0.5f);

    // The lever body spans across the slot: 22 pixels along horizontal travel, or 18 pixels along
    // vertical travel. The other side fills most of the frame.
    const auto size = horizontal ? juce::Point<float> (22.0f, frame.getHeight() - 14.0f) : juce::Point<float> (frame.getWidth() - 6.0f, 18.0f);
    const auto lever = juce::Rectangle<float> (size.x, size.y).withCentre (leverCentre);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (lever.translated (0.0f, 2.0f), 4.0f);
    juce::ColourGradient fill (juce::Colour (0xffb9b4ab), lever.getX(), lever.getY(), juce::Colour (0xff5b5e64), lever.getX(), lever.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (lever, 4.0f);
    g.setColour (StyleSheet::Orange);
    // The orange mark on the lever runs across its direction of travel.
    if (horizontal)
        g.fillRect (juce::Rectangle<float> (3.0f, lever.getHeight() - 10.0f).withCentre (lever.getCentre()));
    else
        g.fillRect (juce::Rectangle<float> (lever.getWidth() - 10.0f, 3.0f).withCentre (lever.getCentre()));
}

void paintVerticalSelector (juce::Graphics& g, juce::Rectangle<float> frame, int frameIndex, int numFrames)
{
    // The lever stays horizontally centred, and its height comes from the shared position helper
    // so that other code can compute the same spot.
    paintLever (g, frame, { frame.getCentreX(), verticalSelectorLeverY (frame, frameIndex, numFrames) }, false);
}

void paintHorizontalSelector (juce::Graphics& g, juce::Rectangle<float> frame, int frameIndex)
{
    // A two-position switch: frame 0 puts the lever 20 pixels in from the left, and every other
    // frame puts it 20 pixels in from the right.
    const auto x = frameIndex == 0 ? frame.getX() + 20.0f : frame.getRight() - 20.0f;
    paintLever (g, frame, { x, frame.getCentreY() }, true);
}

void paintLed (juce::Graphics& g, juce::Rectangle<float> frame, juce::Colour colour, bool lit)
{
    // All sizes follow the frame width. The dome radius r is 30% of the width, the bezel is 75% of
    // it, and when lit the glow spreads to the frame's edge.
    const auto c = frame.getCentre();
    const auto r = frame.getWidth() * 0.30f;

    if (lit)
        glowDisc (g, c, r, frame.getWidth() * 0.5f, colour, 0.55f);

    const auto bezel = juce::Rectangle<float> (r * 2.5f, r * 2.5f).withCentre (c);
    g.setColour (juce::Colour (0xff0b0b0c));
    g.fillEllipse (bezel);

    const auto dome = juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (c);
    // The unlit dome uses the same hue, dimmed to 28% brightness and 70% saturation, so an off LED
    // still shows its colour.
    const auto base = lit ? colour : colour.withMultipliedBrightness (0.28f).withMultipliedSaturation (0.7f);
    // A radial gradient whose bright centre sits up and to the left of the dome's middle, fading
    // to the edge colour at distance r down and to the right.
    juce::ColourGradient fill (lit ? base.brighter (0.9f) : base.brighter (0.2f), c.translated (-r * 0.3f, -r * 0.35f),
                               lit ? base : base.darker (0.6f), c.translated (r, r), true);
    g.setGradientFill (fill);
    g.fillEllipse (dome);
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.6f : 0.18f));
    // A small white highlight ellipse, also up and to the left, stronger when lit.
    g.fillEllipse (juce::Rectangle<float> (r * 0.7f, r * 0.45f).withCentre (c.translated (-r * 0.25f, -r * 0.45f)));
}

void paintSquareButton (juce::Graphics& g, juce::Rectangle<float> frame, bool pressed, float bodyFraction, bool lamp)
{
    // bodyFraction scales the body in both directions. Pressing moves it 1.5 pixels down.
    const auto body = juce::Rectangle<float> (frame.getWidth() * bodyFraction, frame.getHeight() * bodyFraction)
                          .withCentre (frame.getCentre().translated (0.0f, pressed ? 1.5f : 0.0f));

    g.setColour (juce::Colours::black.withAlpha (pressed ? 0.35f : 0.6f));
    // The shadow drops 4 pixels under a raised button and only 1.5 pixels under a pressed one, and
    // it is lighter when pressed, so the button looks pushed in.
    g.fillRoundedRectangle (body.translated (0.0f, pressed ? 1.5f : 4.0f).expanded (1.0f), 8.0f);

    juce::ColourGradient fill (pressed ? juce::Colour (0xff2b2d31) : juce::Colour (0xff4a4d54), body.getX(), body.getY(),
                               pressed ? juce::Colour (0xff1a1b1e) : juce::Colour (0xff25272b), body.getX(), body.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (body, 7.0f);

    if (pressed)
    {
        g.setColour (StyleSheet::Orange.withAlpha (0.9f));
        g.drawRoundedRectangle (body.reduced (1.0f), 7.0f, 2.0f);
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.drawRoundedRectangle (body.reduced (0.5f), 7.0f, 1.0f);
    }

    if (lamp)
    {
        // The lamp strip is half the body's width and sits 10 pixels below the body's top edge. It
        // is lit only when pressed and is otherwise orange at 30% brightness.
        const auto lampArea = juce::Rectangle<float> (body.getWidth() * 0.5f, 5.0f).withCentre ({ body.getCentreX(), body.getY() + 10.0f });
        g.setColour (pressed ? StyleSheet::Orange : StyleSheet::Orange.withMultipliedBrightness (0.3f));
        g.fillRoundedRectangle (lampArea, 2.5f);
        if (pressed)
            glowDisc (g, lampArea.getCentre(), 4.0f, 18.0f, StyleSheet::Orange, 0.35f);
    }
}

void paintPad (juce::Graphics& g, juce::Rectangle<float> frame, bool pressed)
{
    // The pad is inset 22 pixels on every side and sinks 1.5 pixels when pressed. Its shadow drops
    // 3.5 pixels when raised and 1 pixel when pressed.
    const auto body = frame.reduced (22.0f).translated (0.0f, pressed ? 1.5f : 0.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (body.translated (0.0f, pressed ? 1.0f : 3.5f), 9.0f);
    juce::ColourGradient fill (juce::Colour (pressed ? 0xff303236 : 0xff44474d), body.getX(), body.getY(),
                               juce::Colour (pressed ? 0xff1d1e21 : 0xff27292d), body.getX(), body.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (body, 9.0f);

    // Rubber dimples.
    g.setColour (juce::Colours::black.withAlpha (0.28f));
    // A 4-by-4 grid of 4-pixel dimples at a 12-pixel pitch, starting 11 pixels in from the
    // top-left corner of the body.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            g.fillEllipse (body.getX() + 11.0f + (float) col * 12.0f, body.getY() + 11.0f + (float) row * 12.0f, 4.0f, 4.0f);

    // A pressed pad gets a 2-pixel green outline in place of the faint white one.
    g.setColour (pressed ? StyleSheet::Green.withAlpha (0.9f) : juce::Colours::white.withAlpha (0.14f));
    g.drawRoundedRectangle (body.reduced (0.5f), 9.0f, pressed ? 2.0f : 1.0f);
}

void paintLock (juce::Graphics& g, juce::Rectangle<float> frame, bool closed)
{
    const auto colour = closed ? StyleSheet::Orange : StyleSheet::DimIcon;
    // The body is 62% of the frame's width and 42% of its height, centred two thirds of the way
    // down.
    const auto body = juce::Rectangle<float> (frame.getWidth() * 0.62f, frame.getHeight() * 0.42f)
                          .withCentre ({ frame.getCentreX(), frame.getY() + frame.getHeight() * 0.66f });
    juce::Path shackle;
    const auto w = body.getWidth() * 0.62f;
    const auto left = body.getCentreX() - w * 0.5f;
    const auto top = frame.getY() + frame.getHeight() * 0.14f;
    shackle.startNewSubPath (left, body.getY());
    shackle.lineTo (left, top + w * 0.5f);
    // In JUCE angles, -halfPi is 9 o'clock and halfPi is 3 o'clock, so this arc passes over 12
    // o'clock and forms the arch at the top of the shackle.
    shackle.addCentredArc (body.getCentreX(), top + w * 0.5f, w * 0.5f, w * 0.5f, 0.0f, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi);
    // When open, the right leg stops 12% of the frame height above the body.
    shackle.lineTo (left + w, closed ? body.getY() : body.getY() - frame.getHeight() * 0.12f);

    // The open shackle is also shifted right by 0.45 w and up by 5% of the frame height, so it
    // lifts off the body.
    auto shackleTransform = closed ? juce::AffineTransform() : juce::AffineTransform::translation (w * 0.45f, -frame.getHeight() * 0.05f);
    g.setColour (colour);
    g.strokePath (shackle, juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), shackleTransform);
    g.fillRoundedRectangle (body, 3.0f);
    g.setColour (StyleSheet::Recess);
    // A keyhole cut into the body: a round hole with a short slot beneath it, both in the recess
    // colour.
    g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (body.getCentre().translated (0.0f, -1.0f)));
    g.fillRect (juce::Rectangle<float> (2.0f, 5.0f).withCentre (body.getCentre().translated (0.0f, 2.5f)));
}

void paintFocusCorner (juce::Graphics& g, juce::Rectangle<float> frame, int corner)
{
    // Corner 1 top left, 2 top right, 3 bottom left, 4 bottom right.
    const bool right = corner == 2 || corner == 4;
    const bool bottom = corner == 3 || corner == 4;
    // The bracket's corner point is inset 2.5 pixels from the frame corner. That is half the
    // 5-pixel halo stroke, so square caps and mitres stay inside the frame. Any corner value other
    // than 2, 3 or 4 is drawn as the top-left corner.
    const auto x = right ? frame.getRight() - 2.5f : frame.getX() + 2.5f;
    const auto y = bottom ? frame.getBottom() - 2.5f : frame.getY() + 2.5f;
    // Both arms take their length from the frame width, so the vertical arm is as long as the
    // horizontal one.
    const auto len = frame.getWidth() - 5.0f;

    juce::Path bracket;
    bracket.startNewSubPath (x + (right ? -len : len), y);
    bracket.lineTo (x, y);
    bracket.lineTo (x, y + (bottom ? -len : len));

    // A wide translucent stroke is drawn first and a thin solid stroke over it, giving a glow
    // around the line.
    g.setColour (StyleSheet::XModBlue.withAlpha (0.35f));
    g.strokePath (bracket, juce::PathStrokeType (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
    g.setColour (StyleSheet::XModBlue);
    g.strokePath (bracket, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

// --- Icons ---------------------------------------------------------------------------------

juce::Path arrowHead (juce::Point<float> tip, float angle, float size)
{
    juce::Path head;
    // The triangle is built pointing up, with its apex size above the origin and its base 0.4 size
    // below. After rotating by angle and moving the origin to the given point, the apex lies size
    // ahead along angle: 0 points up and halfPi points right.
    head.addTriangle (0.0f, -size, size * 0.8f, size * 0.4f, -size * 0.8f, size * 0.4f);
    head.applyTransform (juce::AffineTransform::rotation (angle).translated (tip));
    return head;
}

void paintIconShape (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& which, juce::Colour colour)
{
    const auto c = area.getCentre();
    const auto s = area.getWidth();
    // The stroke width is 7.5% of the icon width, so icons keep their proportions at any size. A
    // name not matched below draws nothing.
    const juce::PathStrokeType stroke (s * 0.075f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (colour);

    if (which == "sync")
    {
        // Two arrows chasing round a circle.
        const auto r = s * 0.28f;
        for (int half = 0; half < 2; ++half)
        {
            // The two arcs start half a turn apart and each runs pi - 0.8 radians, leaving two
            // gaps between them. Each arrowhead points along the arc's clockwise direction at its
            // end, which is the end angle plus halfPi.
            const auto from = (float) half * juce::MathConstants<float>::pi + 0.35f;
            const auto to = from + juce::MathConstants<float>::pi - 0.8f;
            juce::Path arc;
            arc.addCentredArc (c.x, c.y, r, r, 0.0f, from, to, true);
            g.strokePath (arc, stroke);
            g.fillPath (arrowHead (c.getPointOnCircumference (r, to), to + juce::MathConstants<float>::halfPi, s * 0.1f));
        }
        g.fillEllipse (juce::Rectangle<float> (s * 0.1f, s * 0.1f).withCentre (c));
    }
    else if (which == "retrig")
    {
        // An arrow running into a bar: the cycle starts again.
        const auto y = c.y;
        // The bar stands 0.22 s right of the centre, and the curve and arrow end just short of it.
        g.fillRect (juce::Rectangle<float> (s * 0.07f, s * 0.5f).withCentre ({ c.x + s * 0.22f, y }));
        juce::Path wave;
        wave.startNewSubPath (c.x - s * 0.3f, y + s * 0.12f);
        wave.quadraticTo (c.x - s * 0.15f, y - s * 0.25f, c.x + s * 0.08f, y);
        g.strokePath (wave, stroke);
        g.fillPath (arrowHead ({ c.x + s * 0.14f, y + s * 0.02f }, juce::MathConstants<float>::halfPi + 0.4f, s * 0.1f));
    }
    else if (which == "crossfeed")
    {
        // Left and right crossing over.
        juce::Path a, b;
        a.startNewSubPath (c.x - s * 0.28f, c.y - s * 0.2f);
        // Each curve leaves one side horizontally, crosses at the centre, and arrives at the
        // opposite side. The arrowheads at halfPi point right, just past the ends of the curves.
        a.cubicTo (c.x, c.y - s * 0.2f, c.x, c.y + s * 0.2f, c.x + s * 0.2f, c.y + s * 0.2f);
        b.startNewSubPath (c.x - s * 0.28f, c.y + s * 0.2f);
        b.cubicTo (c.x, c.y + s * 0.2f, c.x, c.y - s * 0.2f, c.x + s * 0.2f, c.y - s * 0.2f);
        g.strokePath (a, stroke);
        g.strokePath (b, stroke);
        g.fillPath (arrowHead ({ c.x + s * 0.3f, c.y + s * 0.2f }, juce::MathConstants<float>::halfPi, s * 0.1f));
        g.fillPath (arrowHead ({ c.x + s * 0.3f, c.y - s * 0.2f }, juce::MathConstants<float>::halfPi, s * 0.1f));
    }
    else if (which == "link")
    {
        // Two chain links.
        const auto w = s * 0.34f, h = s * 0.2f;
        juce::Path links;
        // The two links overlap by 0.3 w, and the pair is rotated -0.6 radians about the centre.
        links.addRoundedRectangle (c.x - w * 0.85f, c.y - h * 0.5f, w, h, h * 0.5f);
        links.addRoundedRectangle (c.x - w * 0.15f, c.y - h * 0.5f, w, h, h * 0.5f);
        g.strokePath (links, stroke, juce::AffineTransform::rotation (-0.6f, c.x, c.y));
    }
}

void paintIconSwitch (juce::Graphics& g, juce::Rectangle<float> frame, const juce::String& which, bool on)
{
    // The glow is drawn before the icon, so it sits behind the shape.
    if (on)
        glowDisc (g, frame.getCentre(), 8.0f, frame.getWidth() * 0.42f, StyleSheet::Orange, 0.22f);

    // The icon area is inset 12% of the width. It is orange when on and dim otherwise.
    paintIconShape (g, frame.reduced (frame.getWidth() * 0.12f), which, on ? StyleSheet::Orange : StyleSheet::DimIcon);
}

juce::Path waveformPath (int waveType, juce::Rectangle<float> area)
{
    // Wave types: 0 sine, 1 triangle, 2 square, 3 ramp up, 4 cosine up, 5 ramp down, 6 cosine
    // down, 7 random.
    juce::Path p;
    const auto x0 = area.getX(), w = area.getWidth();
    const auto yMid = area.getCentreY(), a = area.getHeight() * 0.5f;
    // Maps t from 0 to 1 across the area and v from -1 to 1 up the area, with +1 at the top edge.
    const auto at = [&] (float t, float v)
    { return juce::Point<float> (x0 + t * w, yMid - v * a); };

    switch (waveType)
    {
        case 0:
        case 4:
        case 6:
        {
            // The smooth shapes use 49 points joined by straight segments.
            for (int i = 0; i <= 48; ++i)
            {
                const auto t = (float) i / 48.0f;
                float v = std::sin (t * juce::MathConstants<float>::twoPi);
                if (waveType == 4)
                    v = 1.0f - 2.0f * std::pow (std::cos (t * juce::MathConstants<float>::halfPi), 2.0f);
                if (waveType == 6)
                    v = 2.0f * std::pow (std::cos (t * juce::MathConstants<float>::halfPi), 2.0f) - 1.0f;
                if (i == 0)
                    p.startNewSubPath (at (t, v));
                else
                    p.lineTo (at (t, v));
            }
            break;
        }
        // Triangle: starts at the midline, peaks at a quarter, bottoms at three quarters, and
        // returns to the midline at the end.
        case 1:
            p.startNewSubPath (at (0.0f, 0.0f));
            p.lineTo (at (0.25f, 1.0f));
            p.lineTo (at (0.75f, -1.0f));
            p.lineTo (at (1.0f, 0.0f));
            break;
        case 2:
            p.startNewSubPath (at (0.0f, 1.0f));
            p.lineTo (at (0.5f, 1.0f));
            p.lineTo (at (0.5f, -1.0f));
            p.lineTo (at (1.0f, -1.0f));
            break;
        // Ramp up: rises across the whole width, then drops straight back down at t 1. Type 5 is
        // the reverse, with a vertical jump at t 0 and then a straight fall.
        case 3:
            p.startNewSubPath (at (0.0f, -1.0f));
            p.lineTo (at (1.0f, 1.0f));
            p.lineTo (at (1.0f, -1.0f));
            break;
        case 5:
            p.startNewSubPath (at (0.0f, -1.0f));
            p.lineTo (at (0.0f, 1.0f));
            p.lineTo (at (1.0f, -1.0f));
            break;
        // Every type not handled above, including 7 and any negative value, gets this stepped
        // shape of six fixed levels, each held for one sixth of the width.
        default:
        {
            const float steps[] = { 0.2f, 0.9f, -0.4f, 0.5f, -0.9f, 0.1f };
            p.startNewSubPath (at (0.0f, steps[0]));
            for (int i = 0; i < 6; ++i)
            {
                p.lineTo (at ((float) i / 6.0f, steps[i]));
                p.lineTo (at ((float) (i + 1) / 6.0f, steps[i]));
            }
            break;
        }
    }

    return p;
}

void paintWaveformButton (juce::Graphics& g, juce::Rectangle<float> frame, int waveType, bool on)
{
    // Small enough that the three rows of wave buttons, 50 pixels apart, stand clear of each other.
    const auto plate = frame.reduced (13.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (plate.translated (0.0f, 2.5f), 7.0f);
    g.setColour (on ? juce::Colour (0xff2c2118) : juce::Colour (0xff24262a));
    g.fillRoundedRectangle (plate, 7.0f);
    g.setColour (on ? StyleSheet::Orange.withAlpha (0.8f) : juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (plate.reduced (0.5f), 7.0f, on ? 1.5f : 1.0f);

    const auto wave = waveformPath (waveType, plate.reduced (8.0f, 12.0f));
    // When on, a wide translucent stroke under the thin line gives the wave a glow.
    if (on)
    {
        g.setColour (StyleSheet::Orange.withAlpha (0.3f));
        g.strokePath (wave, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour (on ? StyleSheet::Orange : StyleSheet::DimIcon);
    g.strokePath (wave, juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void paintGreySwitch (juce::Graphics& g, juce::Rectangle<float> frame, bool down, bool lamp)
{
    // A grey toggle: a lever in a round bezel; the on/off kind has a lamp above it.
    const auto c = frame.getCentre().translated (0.0f, lamp ? 6.0f : 0.0f);
    const auto bezel = juce::Rectangle<float> (30.0f, 30.0f).withCentre (c);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (bezel.translated (0.0f, 2.0f));
    juce::ColourGradient ring (juce::Colour (0xff6b6e75), bezel.getTopLeft(), juce::Colour (0xff202124), bezel.getBottomRight(), false);
    g.setGradientFill (ring);
    g.fillEllipse (bezel);
    g.setColour (StyleSheet::Recess);
    g.fillEllipse (bezel.reduced (6.0f));

    // The lever is a 6-pixel line running 17 pixels up, or 17 pixels down when down is set, and
    // ends in a 10-pixel knob.
    const auto tip = c.translated (0.0f, down ? 17.0f : -17.0f);
    g.setColour (juce::Colour (0xff9a9da4));
    g.drawLine (juce::Line<float> (c, tip), 6.0f);
    g.setColour (juce::Colour (0xffd6d2ca));
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (tip));

    if (lamp)
    {
        // The lamp sits 7 pixels below the frame's top edge. It is bright when the switch is down
        // and dimmed to 30% otherwise.
        const auto lampCentre = juce::Point<float> (frame.getCentreX(), frame.getY() + 7.0f);
        g.setColour (down ? StyleSheet::Orange : StyleSheet::Orange.withMultipliedBrightness (0.3f));
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (lampCentre));
        if (down)
            glowDisc (g, lampCentre, 3.0f, 8.0f, StyleSheet::Orange, 0.4f);
    }
}

// --- Keys ----------------------------------------------------------------------------------

void paintWhiteKey (juce::Graphics& g, juce::Rectangle<float> frame, bool down)
{
    // Trimming 1 pixel on the right leaves a gap between neighbouring keys.
    const auto key = frame.withTrimmedRight (1.0f);
    juce::ColourGradient fill (juce::Colour (down ? 0xffc9c3b8 : 0xfff1ece3), key.getX(), key.getY(),
                               juce::Colour (down ? 0xffa9a398 : 0xffd9d3c8), key.getX(), key.getBottom(), false);
    g.setGradientFill (fill);
    // The fill starts 6 pixels above the frame. stack's clip removes that strip, so only the
    // bottom corners show as rounded and the top edge is square.
    g.fillRoundedRectangle (key.withTrimmedTop (-6.0f), 5.0f);

    // Shadow of the panel at the top; the key's front lip at the bottom.
    juce::ColourGradient top (juce::Colours::black.withAlpha (down ? 0.45f : 0.3f), 0.0f, key.getY(),
                              juce::Colours::transparentBlack, 0.0f, key.getY() + 40.0f, false);
    g.setGradientFill (top);
    // The shadow under the panel edge covers the top 40 pixels and is darker on a pressed key.
    g.fillRect (key.withHeight (40.0f));
    g.setColour (juce::Colours::black.withAlpha (down ? 0.12f : 0.22f));
    // The front lip is 14 pixels tall at rest and 8 pixels tall when pressed, so the key looks
    // tipped down.
    g.fillRect (key.withTop (key.getBottom() - (down ? 8.0f : 14.0f)));

    if (down)
    {
        g.setColour (StyleSheet::Orange.withAlpha (0.85f));
        g.fillRect (key.withTop (key.getBottom() - 5.0f).reduced (6.0f, 0.0f));
    }

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawVerticalLine ((int) key.getRight() - 1, key.getY(), key.getBottom());
}

void paintBlackKey (juce::Graphics& g, juce::Rectangle<float> frame, bool down)
{
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The full frame is first filled dark, so the strip the shortened key leaves at the bottom
    // reads as the key's shadow.
    g.fillRoundedRectangle (frame.withTrimmedTop (-6.0f), 5.0f);

    // The key is 3 pixels narrower on each side. It is 9 pixels short at the bottom when raised
    // and 5 pixels short when pressed, so pressing lengthens it.
    const auto key = frame.reduced (3.0f, 0.0f).withTrimmedBottom (down ? 5.0f : 9.0f);
    juce::ColourGradient fill (juce::Colour (down ? 0xff121315 : 0xff2a2c30), key.getX(), 0.0f,
                               juce::Colour (down ? 0xff1d1e21 : 0xff111214), key.getRight(), 0.0f, false);
    g.setGradientFill (fill);
    // As with the white key, the extra 6 pixels at the top are clipped off, which squares the top
    // corners.
    g.fillRoundedRectangle (key.withTrimmedTop (-6.0f), 4.0f);

    g.setColour (juce::Colours::white.withAlpha (down ? 0.06f : 0.12f));
    // A 26-pixel highlight that ends 8 pixels above the key's bottom edge, dimmer when pressed.
    g.fillRoundedRectangle (key.reduced (6.0f, 0.0f).withTop (key.getBottom() - 34.0f).withHeight (26.0f), 3.0f);

    if (down)
    {
        g.setColour (StyleSheet::Orange.withAlpha (0.85f));
        g.fillRect (key.withTop (key.getBottom() - 4.0f).reduced (8.0f, 0.0f));
    }
}

// --- Displays ------------------------------------------------------------------------------

void paintLcd (juce::Graphics& g, juce::Rectangle<float> frame)
{
    // A near-black frame with a glass area 2 pixels inside it, plus a faint white rim.
    const auto glass = frame.reduced (2.0f);
    g.setColour (juce::Colour (0xff050506));
    g.fillRoundedRectangle (frame, 5.0f);
    juce::ColourGradient fill (juce::Colour (0xff1a1411), glass.getX(), glass.getY(), juce::Colour (0xff0b0a09), glass.getX(),
                               glass.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (glass, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (frame.reduced (0.5f), 5.0f, 1.0f);
}

void paintDisplayText (juce::Graphics& g, juce::Rectangle<float> frame, const juce::String& text, const Fonts& fonts)
{
    paintLcd (g, frame);
    const auto area = frame.reduced (4.0f, 3.0f);
    // The text is upper-cased first, so the splitting below works on the shown case.
    const auto upper = text.toUpperCase();

    // A first word and a rest ("C# HARMONIC MINOR", "1 (SLAPBACK)") go on two lines.
    const auto first = upper.upToFirstOccurrenceOf (" ", false, false);
    // JUCE returns an empty string when no space is found, so one-word text ends up on the
    // single-line path below.
    auto rest = upper.fromFirstOccurrenceOf (" ", false, false).trim();
    // Parentheses are dropped, so "1 (SLAPBACK)" shows "1" above "SLAPBACK".
    rest = rest.removeCharacters ("()");

    // Each string is drawn twice: first a 25% alpha copy shifted half a pixel down into a
    // rectangle 1 pixel larger, then the solid text. That gives a soft LCD glow. Text is kept to
    // one line and can be squeezed to 60% width.
    const auto drawGlowing = [&] (const juce::String& s, juce::Rectangle<float> r, juce::Font font)
    {
        g.setFont (font);
        g.setColour (StyleSheet::LcdText.withAlpha (0.25f));
        g.drawFittedText (s, r.translated (0.0f, 0.5f).toNearestInt().expanded (1), juce::Justification::centred, 1, 0.6f);
        g.setColour (StyleSheet::LcdText);
        g.drawFittedText (s, r.toNearestInt(), juce::Justification::centred, 1, 0.6f);
    };

    if (rest.isEmpty())
    {
        drawGlowing (first, area, fonts.title (area.getHeight() * 0.78f));
        return;
    }

    // The first word takes the top 58% of the area and the rest takes the bottom 42%. The label
    // height never drops below smallestLabelHeight.
    const auto top = area.withHeight (area.getHeight() * 0.58f);
    const auto bottom = area.withTrimmedTop (area.getHeight() * 0.58f);
    drawGlowing (first, top, fonts.title (top.getHeight() * 0.95f));
    drawGlowing (rest, bottom, fonts.label (juce::jmax (bottom.getHeight() * 0.95f, smallestLabelHeight)));
}

// --- Logo and browser icons ----------------------------------------------------------------

void paintLogo (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour letters, juce::Colour dot, const Fonts& fonts)
{
    const auto h = area.getHeight();
    auto font = fonts.title (h * 1.05f);
    g.setFont (font);
    g.setColour (letters);
    // The right side of the text area gives up 0.42 of the height to leave room for the dot.
    const auto textArea = area.withTrimmedRight (h * 0.42f);
    g.drawText ("ZD", textArea, juce::Justification::centred, false);
    const auto textWidth = font.getStringWidthFloat ("ZD");
    const auto dotSize = h * 0.22f;
    g.setColour (dot);
    // The text is centred, so its right edge is at the centre plus half its measured width. The
    // dot starts 0.35 of its own size past that edge, and its bottom sits at 73% of the height.
    g.fillEllipse (textArea.getCentreX() + textWidth * 0.5f + dotSize * 0.35f, area.getY() + h * 0.73f - dotSize, dotSize, dotSize);
}

juce::Path heartPath (juce::Rectangle<float> area)
{
    // Four cubic curves, mirror images about the vertical centre. They run from the bottom point
    // up round the left lobe to the notch at (0.5 w, 0.26 h), then round the right lobe back down.
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Path p;
    p.startNewSubPath (x + w * 0.5f, y + h * 0.92f);
    p.cubicTo (x + w * 0.1f, y + h * 0.62f, x - w * 0.02f, y + h * 0.3f, x + w * 0.22f, y + h * 0.12f);
    p.cubicTo (x + w * 0.36f, y + h * 0.02f, x + w * 0.48f, y + h * 0.12f, x + w * 0.5f, y + h * 0.26f);
    p.cubicTo (x + w * 0.52f, y + h * 0.12f, x + w * 0.64f, y + h * 0.02f, x + w * 0.78f, y + h * 0.12f);
    p.cubicTo (x + w * 1.02f, y + h * 0.3f, x + w * 0.9f, y + h * 0.62f, x + w * 0.5f, y + h * 0.92f);
    p.closeSubPath();
    return p;
}

void paintBrowserIcon (juce::Graphics& g, juce::Rectangle<float> frame, const juce::String& name, const Fonts& fonts)
{
    // Shapes use an area inset 16% and scale with its width s. The folder uses its own insets from
    // the full frame. A name matching no branch draws nothing.
    const auto area = frame.reduced (frame.getWidth() * 0.16f);
    const auto c = area.getCentre();
    const auto s = area.getWidth();
    const juce::PathStrokeType stroke (s * 0.09f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (StyleSheet::OffWhite);

    if (name.startsWith ("alpha"))
    {
        // A lower-case alpha: a loop open to the right and a tail.
        juce::Path alpha;
        const auto r = s * 0.3f;
        alpha.addCentredArc (c.x - s * 0.08f, c.y, r, r * 1.05f, 0.0f, 0.55f, juce::MathConstants<float>::twoPi - 0.55f, true);
        alpha.startNewSubPath (c.x + s * 0.34f, c.y - s * 0.34f);
        alpha.cubicTo (c.x + s * 0.1f, c.y - s * 0.1f, c.x + s * 0.1f, c.y + s * 0.2f, c.x + s * 0.4f, c.y + s * 0.34f);
        g.strokePath (alpha, stroke);
    }
    else if (name.startsWith ("heart_outline"))
    {
        g.strokePath (heartPath (area), stroke);
    }
    else if (name.startsWith ("heart"))
    {
        g.setColour (StyleSheet::Orange);
        g.fillPath (heartPath (area));
    }
    else if (name.startsWith ("exit"))
    {
        g.drawLine (juce::Line<float> (area.getTopLeft(), area.getBottomRight()), s * 0.1f);
        g.drawLine (juce::Line<float> (area.getTopRight(), area.getBottomLeft()), s * 0.1f);
    }
    else if (name.startsWith ("minus") || name.startsWith ("plus"))
    {
        // Both icons share the horizontal bar. Plus adds a vertical bar of the same size.
        g.fillRoundedRectangle (juce::Rectangle<float> (s, s * 0.14f).withCentre (c), s * 0.07f);
        if (name.startsWith ("plus"))
            g.fillRoundedRectangle (juce::Rectangle<float> (s * 0.14f, s).withCentre (c), s * 0.07f);
    }
    else if (name.startsWith ("folder"))
    {
        juce::Path folder;
        const auto r = frame.reduced (frame.getWidth() * 0.1f, frame.getHeight() * 0.12f);
        folder.startNewSubPath (r.getX(), r.getBottom());
        folder.lineTo (r.getX(), r.getY());
        folder.lineTo (r.getX() + r.getWidth() * 0.38f, r.getY());
        folder.lineTo (r.getX() + r.getWidth() * 0.48f, r.getY() + r.getHeight() * 0.18f);
        folder.lineTo (r.getRight(), r.getY() + r.getHeight() * 0.18f);
        folder.lineTo (r.getRight(), r.getBottom());
        folder.closeSubPath();
        g.strokePath (folder, juce::PathStrokeType (r.getHeight() * 0.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else if (name.startsWith ("sort"))
    {
        // Four bars 0.28 s apart, each 22% of s shorter than the one above: s, 0.78 s, 0.56 s and
        // 0.34 s.
        for (int i = 0; i < 4; ++i)
        {
            const auto w = s * (1.0f - 0.22f * (float) i);
            g.fillRoundedRectangle (area.getX(), area.getY() + (float) i * s * 0.28f, w, s * 0.12f, s * 0.06f);
        }
    }
    else if (name.startsWith ("refresh"))
    {
        const auto r = s * 0.42f;
        juce::Path arc;
        // A nearly full circle from 0.6 radians to just short of a full turn. The arrowhead at the
        // top points a quarter turn on, which is to the right, the clockwise direction.
        arc.addCentredArc (c.x, c.y, r, r, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.2f, true);
        g.strokePath (arc, stroke);
        g.fillPath (arrowHead (c.getPointOnCircumference (r, juce::MathConstants<float>::twoPi - 0.05f),
                               juce::MathConstants<float>::twoPi + juce::MathConstants<float>::halfPi, s * 0.16f));
    }
    else if (name.startsWith ("delete"))
    {
        // A bin outline shifted down 0.14 s, with a lid bar and a handle above it and three slats
        // 0.17 s apart.
        const auto bin = juce::Rectangle<float> (s * 0.62f, s * 0.68f).withCentre (c.translated (0.0f, s * 0.14f));
        juce::Path body;
        body.addRoundedRectangle (bin, s * 0.06f);
        g.strokePath (body, stroke);
        g.fillRoundedRectangle (juce::Rectangle<float> (s * 0.86f, s * 0.1f).withCentre ({ c.x, bin.getY() - s * 0.12f }), s * 0.05f);
        g.fillRoundedRectangle (juce::Rectangle<float> (s * 0.3f, s * 0.1f).withCentre ({ c.x, bin.getY() - s * 0.22f }), s * 0.05f);
        for (int i = -1; i <= 1; ++i)
            g.fillRoundedRectangle (juce::Rectangle<float> (s * 0.07f, bin.getHeight() * 0.6f).withCentre (bin.getCentre().translated ((float) i * s * 0.17f, 0.0f)), s * 0.03f);
    }
}

juce::String fileName (const Picture& p)
{
    // The name is the part after the last "/". paintPicture matches most families by this name
    // alone.
    return juce::String (p.path).fromLastOccurrenceOf ("/", false, false);
}
} // namespace

// Position 0 puts the lever 15 pixels above the bottom and the last position puts it 15 pixels
// below the top, with the rest evenly spaced. For example, an area at y 0 and 130 tall with 3
// positions gives 115, 65 and 15. Fewer than 2 positions put it at the centre.
float verticalSelectorLeverY (juce::Rectangle<float> area, int position, int numPositions)
{
    const auto top = area.getY() + 15.0f;
    const auto bottom = area.getBottom() - 15.0f;

    if (numPositions < 2)
        return area.getCentreY();

    return bottom - (bottom - top) * (float) position / (float) (numPositions - 1);
}

// The checks run in order and the first match wins, so a new family must come after any broader
// test that would also match its path. Frame order matters for two-state pictures: frame 0 is off
// or released and frame 1 is on or pressed.
juce::Image paintPicture (const Picture& p, const Fonts& fonts, const Texts& texts)
{
    const juce::String path (p.path);
    const auto name = fileName (p);

    if (path.contains ("vellix-backgrounds/"))
        return paintBackground (path.contains ("faders"), fonts, texts);

    if (path.endsWith ("small-knob.png") || path.endsWith ("big-knob.png"))
    {
        const auto radius = path.contains ("big") ? bigKnobRadius : smallKnobRadius;
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintKnob (g, frame, radius, (float) i / (float) (p.numFrames - 1)); });
    }

    if (path.contains ("glow-dark"))
    {
        const auto radius = path.contains ("big") ? bigKnobRadius : smallKnobRadius;
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintKnobGlow (g, frame, radius, i); });
    }

    if (path.contains ("fader-caps/"))
    {
        static const std::map<juce::String, juce::Colour> capColours {
            { "fader-cap-blue.png", juce::Colour (0xff2f86ff) },
            { "fader-cap-green-dark.png", juce::Colour (0xff1d8a3c) },
            { "fader-cap-green.png", StyleSheet::Green },
            { "fader-cap-orange-dark.png", juce::Colour (0xffb83c00) },
            { "fader-cap-orange.png", StyleSheet::Orange },
            { "fader-cap-pink.png", juce::Colour (0xffff5fae) },
            { "fader-cap-purple.png", juce::Colour (0xff9c5cff) },
            { "fader-cap-red.png", StyleSheet::Red },
            { "fader-cap-white.png", StyleSheet::OffWhite },
            { "fader-cap-yellow.png", juce::Colour (0xfff5c518) },
        };
        // at throws std::out_of_range for a cap file name missing from the table.
        const auto colour = capColours.at (name);
        return stack (p, [&] (auto& g, auto frame, int)
                      { paintFaderCap (g, frame, colour); });
    }

    if (name == "fader-internal-long-glow.png")
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintFaderGlow (g, frame, i); });

    if (name == "fader-internal-single.png")
        return stack (p, [&] (auto& g, auto frame, int)
                      { paintChannelLight (g, frame); });

    if (name == "fader-horizontal-centered.png")
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintHorizontalFader (g, frame, i, p.numFrames); });

    if (name == "vellix-transpose-wheel.png")
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintWheel (g, frame, i, p.numFrames); });

    if (name.endsWith ("vertical-switch.png"))
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintVerticalSelector (g, frame, i, p.numFrames); });

    if (name == "vellix-2way-horizontal-switch.png")
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintHorizontalSelector (g, frame, i); });

    if (name.startsWith ("vellix-LED-"))
    {
        const auto colour = name.contains ("green") ? StyleSheet::Green : StyleSheet::Red;
        // Two-state pictures: off on top, on below.
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintLed (g, frame, colour, i == 1); });
    }

    if (name == "vellix-orange-switch.png")
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintSquareButton (g, frame, i == 1, buttonBodyShare, true); });

    if (name == "vellix-square-push-button.png")
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintSquareButton (g, frame, i % 2 == 1, buttonBodyShare, false); });

    if (name == "vellix-ppc-button.png")
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintPad (g, frame, i == 1); });

    if (path.contains ("vellix-icons/"))
    {
        // The text between "vellix-" and "-icon" picks the shape, so "vellix-sync-icon.png" gives
        // "sync".
        const auto which = name.fromFirstOccurrenceOf ("vellix-", false, false).upToFirstOccurrenceOf ("-icon", false, false);
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintIconSwitch (g, frame, which, i == 1); });
    }

    if (path.contains ("xlfo-waveforms/"))
    {
        // Pictures 1..6 are the wave types 0, 1, 3, 5, 2, 7.
        static const int waveTypes[] = { 0, 1, 3, 5, 2, 7 };
        // getIntValue reads the leading digits after "waveform-". jlimit clamps the number to 1..6
        // before it indexes the table, so any number stays inside it.
        const auto number = name.fromFirstOccurrenceOf ("waveform-", false, false).getIntValue();
        const auto type = waveTypes[juce::jlimit (1, 6, number) - 1];
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintWaveformButton (g, frame, type, i == 1); });
    }

    if (path.startsWith ("Waveforms/"))
    {
        // A single-state picture: the name alone chooses type 4 or 6 and on or off, and every
        // frame looks the same.
        const auto type = name.contains ("-5-") ? 4 : 6;
        const auto on = name.contains ("-on");
        return stack (p, [&] (auto& g, auto frame, int)
                      { paintWaveformButton (g, frame, type, on); });
    }

    if (name.startsWith ("Lock-"))
        return stack (p, [&] (auto& g, auto frame, int)
                      { paintLock (g, frame, name.contains ("closed")); });

    if (name.startsWith ("xmod-focus-corner-"))
    {
        const auto corner = name.fromFirstOccurrenceOf ("corner-", false, false).getIntValue();
        return stack (p, [&] (auto& g, auto frame, int)
                      { paintFocusCorner (g, frame, corner); });
    }

    if (name == "channel grading green (GR).png")
        return stack (p, [&] (auto& g, auto frame, int)
                      {
                          juce::ColourGradient grade (StyleSheet::Green.withAlpha (0.45f), 0.0f, frame.getY(),
                                                      StyleSheet::Green.withAlpha (0.0f), 0.0f, frame.getBottom(), false);
                          g.setGradientFill (grade);
                          g.fillRoundedRectangle (frame, 8.0f); });

    if (path.contains ("vellix-keyboard/"))
    {
        const auto down = name.contains ("down");
        if (name.startsWith ("white"))
            return stack (p, [&] (auto& g, auto frame, int)
                          { paintWhiteKey (g, frame, down); });
        return stack (p, [&] (auto& g, auto frame, int)
                      { paintBlackKey (g, frame, down); });
    }

    if (path.contains ("vellix-displays/"))
    {
        // One string per frame. The assertion checks in debug builds that the text list and the
        // frame count agree.
        const auto& frames = texts.displayFrames.at (path);
        jassert (frames.size() == p.numFrames);
        return stack (p, [&] (auto& g, auto frame, int i)
                      { paintDisplayText (g, frame, frames[i], fonts); });
    }

    if (name.startsWith ("Grey switch"))
    {
        // Only the 41x61 size has a lamp. A name with "DWN" or "-on-" draws the lever down.
        const auto lamp = name.contains ("41x61");
        const auto down = name.contains ("DWN") || name.contains ("-on-");
        return stack (p, [&] (auto& g, auto frame, int)
                      { paintGreySwitch (g, frame, down, lamp); });
    }

    if (name == "ZD-logo-white-orange-dot.png")
        return stack (p, [&] (auto& g, auto frame, int)
                      { paintLogo (g, frame, juce::Colours::white, StyleSheet::Orange, fonts); });

    if (name == "ZD-grey.png")
        return stack (p, [&] (auto& g, auto frame, int)
                      { paintLogo (g, frame, juce::Colour (0xff8d9097), juce::Colour (0xff8d9097), fonts); });

    // Pictures going to the binary destination that matched nothing above are drawn as browser
    // icons.
    if (p.destination == Destination::binary)
        return stack (p, [&] (auto& g, auto frame, int)
                      { paintBrowserIcon (g, frame, name, fonts); });

    // Any other picture trips the debug assertion and returns a null image.
    jassertfalse;
    return {};
}
} // namespace vellix::artwork
