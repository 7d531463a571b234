#include "layout/Vellix_LayoutTable.h"
#include "tools/artwork/ArtworkPainters.h"

namespace vellix::artwork
{
namespace
{
namespace layout = Vellix_LayoutTable;
using layout::Kind;

constexpr int upperRowBottom = 973;
const juce::Rectangle<int> keyboardSequencerPanel { 374, 977, 1830, 520 };

bool belongsToSequencer (const layout::Entry& e)
{
    return keyboardSequencerPanel.contains (e.bounds().getCentre()) && juce::String (e.key) != "Keyboard";
}

void paintBase (juce::Graphics& g, juce::Rectangle<int> area)
{
    juce::ColourGradient base (StyleSheet::PanelTop, 0.0f, 0.0f, StyleSheet::PanelBottom, 0.0f, (float) area.getHeight(), false);
    g.setGradientFill (base);
    g.fillRect (area);

    // A faint brushed grain; a fixed seed keeps every run's picture the same.
    juce::Random random (0x5eed);
    for (int y = 0; y < area.getHeight(); y += 2)
    {
        g.setColour (juce::Colours::white.withAlpha (0.006f + 0.012f * random.nextFloat()));
        g.drawHorizontalLine (y, 0.0f, (float) area.getWidth());
    }
}

void paintPlate (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (r.translated (0.0f, 3.0f), 10.0f);
    juce::ColourGradient fill (StyleSheet::Plate.brighter (0.08f), 0.0f, r.getY(), StyleSheet::Plate.darker (0.15f), 0.0f, r.getBottom(), false);
    g.setGradientFill (fill);
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (StyleSheet::PlateEdge);
    g.drawRoundedRectangle (r.reduced (0.5f), 10.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawHorizontalLine ((int) r.getY() + 1, r.getX() + 10.0f, r.getRight() - 10.0f);
}

void drawTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> band, const Fonts& fonts, float height,
                juce::Colour colour, bool withRule)
{
    auto font = fonts.title (height);
    font.setExtraKerningFactor (0.12f);
    g.setFont (font);
    const auto width = font.getStringWidthFloat (text);

    if (withRule)
    {
        // Thin rules either side of the title, as on an engraved panel.
        const auto y = band.getCentreY();
        const auto gap = width * 0.5f + 14.0f;
        g.setColour (colour.withAlpha (0.35f));
        g.fillRect (juce::Rectangle<float> (band.getX() + 16.0f, y - 0.75f, juce::jmax (0.0f, band.getWidth() * 0.5f - gap - 16.0f), 1.5f));
        g.fillRect (juce::Rectangle<float> (band.getCentreX() + gap, y - 0.75f, juce::jmax (0.0f, band.getWidth() * 0.5f - gap - 16.0f), 1.5f));
    }

    g.setColour (colour);
    g.drawFittedText (text, band.toNearestInt(), juce::Justification::centred, 1, 0.75f);
}

std::vector<LabelPlacement>* labelRecorder = nullptr;
std::vector<RingPlacement>* ringRecorder = nullptr;

/** The height of a face's capitals as a share of its font height. */
float capitalShare (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font.withHeight (100.0f), "H", 0.0f, 0.0f);
    juce::Path ink;
    glyphs.createPath (ink);
    return ink.getBounds().getHeight() / 100.0f;
}

/** A label face whose capitals stand the given whole number of pixels high at the default
    window width: the semi-bold cut, whose stems come near a screen pixel there. */
juce::Font labelFont (const Fonts& fonts, int capitals)
{
    auto font = fonts.title (1.0f);
    return font.withHeight ((float) capitals / defaultScale / capitalShare (font));
}

/** Stroked round their outline by this much, the letters' stems reach a whole screen pixel
    at the default width, so a stem that falls across two pixels still lights one. */
constexpr float labelOutline = 0.8f;

/** Sets a line of text in its area as drawFittedText would, with the capitals moved by less
    than a screen pixel so that they begin on a whole pixel row at the default window width:
    the shrunk picture then keeps their top and bottom edges sharp. Records and draws it. */
void setLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
               juce::Justification justification, float minimumHorizontalScale, juce::Colour colour)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification, 1,
                          minimumHorizontalScale);
    if (glyphs.getNumGlyphs() == 0)
        return;

    const auto capitalTop = glyphs.getGlyph (0).getBaselineY() - font.getHeight() * capitalShare (font);
    const auto shift = std::round (capitalTop * defaultScale) / defaultScale - capitalTop;
    glyphs.moveRangeOfGlyphs (0, -1, 0.0f, shift);

    if (labelRecorder != nullptr)
    {
        LabelPlacement placed { text, area.translated (0.0f, shift), font.getHeight(), glyphs.getBoundingBox (0, -1, false), {} };
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            juce::Path ink;
            glyphs.getGlyph (i).createPath (ink);
            if (! ink.isEmpty())
                placed.inkBoxes.push_back (ink.getBounds().expanded (labelOutline * 0.5f));
        }
        labelRecorder->push_back (std::move (placed));
    }

    juce::Path letters;
    glyphs.createPath (letters);
    g.setColour (colour);
    g.fillPath (letters);
    g.strokePath (letters, juce::PathStrokeType (labelOutline));
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const Fonts& fonts,
                int capitals = labelCapitals)
{
    auto font = labelFont (fonts, capitals);
    font.setExtraKerningFactor (0.1f);
    // The box grows round its centre to the font's height.
    area = area.withSizeKeepingCentre (area.getWidth(), juce::jmax (area.getHeight(), font.getHeight()));
    setLabel (g, text, area, font, juce::Justification::centred, 0.7f, StyleSheet::Label);
}

void faderTicks (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Eleven ticks each side of the channel over the cap's travel.
    const auto top = r.getY() + 30.0f;
    const auto bottom = r.getBottom() - 30.0f;
    const auto cx = r.getCentreX();

    for (int i = 0; i <= 10; ++i)
    {
        const auto y = std::round (top + (bottom - top) * (float) i / 10.0f);
        const auto major = i % 5 == 0;
        const auto len = major ? 9.0f : 5.0f;
        g.setColour (major ? StyleSheet::Tick.brighter (0.3f) : StyleSheet::Tick);
        g.fillRect (juce::Rectangle<float> (cx - 19.0f - len, y - 0.75f, len, 1.5f));
        g.fillRect (juce::Rectangle<float> (cx + 19.0f, y - 0.75f, len, 1.5f));
    }
}

/** The box of what a control's picture draws solidly, shadow included, as far as the
    background needs to keep clear of it. */
juce::Rectangle<float> bodyOf (const layout::Entry& e)
{
    const auto r = e.bounds().toFloat();

    switch (e.kind)
    {
        case Kind::knob:
        case Kind::bigKnob:
        {
            const auto arc = knobArcRadius (e.kind == Kind::bigKnob ? bigKnobRadius : smallKnobRadius);
            return juce::Rectangle<float> (arc * 2.0f, arc * 2.0f).withCentre (r.getCentre());
        }
        case Kind::toggle:
        case Kind::button:
            if (r.getWidth() >= 100.0f)
                return r.withSizeKeepingCentre (r.getWidth() * buttonBodyShare, r.getHeight() * buttonBodyShare).withTrimmedBottom (-5.0f);
            return r;
        case Kind::pad:
            return r.reduced (22.0f).withTrimmedBottom (-4.0f);
        case Kind::switchHorizontal:
            // With its position names in the row below it.
            return r.withTrimmedBottom (-24.0f);
        default:
            return r;
    }
}

/** Whether a scale's dot would come near another control's body or another knob's scale. */
bool crowdsANeighbour (const layout::Entry& knob, juce::Rectangle<float> dot)
{
    for (const auto& other : layout::controls())
    {
        if (&other == &knob || other.width == 0 || other.kind == Kind::area || other.kind == Kind::keyboard)
            continue;

        if (bodyOf (other).intersects (dot.expanded (4.0f)))
            return true;

        if (other.kind == Kind::knob || other.kind == Kind::bigKnob)
        {
            const auto otherScale = (other.kind == Kind::bigKnob ? bigKnobRadius : smallKnobRadius) + 20.0f;
            if (dot.getCentre().getDistanceFrom (other.bounds().toFloat().getCentre()) < otherScale + 8.0f)
                return true;
        }
    }

    return false;
}

void knobScale (juce::Graphics& g, const layout::Entry& knob, float radius)
{
    // Dots at both ends and the middle of the travel, outside the knob's arc; a dot that
    // would touch a neighbouring control is left out.
    const auto c = knob.bounds().toFloat().getCentre();
    RingPlacement ring { knob.key, {} };
    for (int i = 0; i <= 10; ++i)
    {
        const auto a = knobStartAngle + (knobEndAngle - knobStartAngle) * (float) i / 10.0f;
        const auto major = i % 5 == 0;
        const auto d = major ? 4.0f : 2.5f;
        const auto dot = juce::Rectangle<float> (d, d).withCentre (c.getPointOnCircumference (radius + 20.0f, a));

        if (crowdsANeighbour (knob, dot))
            continue;

        g.setColour (major ? StyleSheet::Tick.brighter (0.4f) : StyleSheet::Tick);
        g.fillEllipse (dot);
        ring.marks.push_back (dot);
    }

    if (ringRecorder != nullptr)
        ringRecorder->push_back (std::move (ring));
}

void recessFor (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    g.setColour (StyleSheet::Recess.withAlpha (0.9f));
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
}

/** The part of a control its panel shows: the cross-modulation faders reach below their
    panel, and their travel ends where the panel does. */
juce::Rectangle<float> shownBounds (const layout::Entry& e)
{
    auto r = e.bounds();

    for (const auto& section : layout::sections())
        if (section.kind == Kind::panel && section.area == e.area && section.bounds().contains (r.getPosition()))
            r = r.withBottom (juce::jmin (r.getBottom(), section.bounds().getBottom()));

    return r.toFloat();
}

/** Where a vertical fader's cap can stand: the step faders' travel lies between the step's
    display above and its light and number below. */
juce::Rectangle<float> capBounds (const layout::Entry& fader)
{
    const auto r = shownBounds (fader);

    if (juce::String (fader.key).startsWith ("Step"))
        return r.withTop (juce::jmax (r.getY(), (float) layout::stepCapHighestRow))
            .withBottom (juce::jmin (r.getBottom(), (float) layout::stepCapLowestRow));

    return r;
}

/** A vertical fader's channel, over its cap's travel; displays that stand over the travel
    keep their own face, so the channel stops under them. */
void faderChannel (juce::Graphics& g, const layout::Entry& fader)
{
    constexpr float capRadius = 26.0f, channelWidth = 11.0f;
    const auto r = capBounds (fader);
    const juce::Rectangle<float> channel (r.getCentreX() - channelWidth * 0.5f, r.getY() + capRadius, channelWidth,
                                          juce::jmax (0.0f, r.getHeight() - 2.0f * capRadius));

    juce::Graphics::ScopedSaveState state (g);

    for (const auto& other : layout::controls())
        if ((other.kind == Kind::display || other.kind == Kind::textDisplay) && other.bounds().intersects (fader.bounds()))
            g.excludeClipRegion (other.bounds().expanded (3));

    g.setColour (StyleSheet::Recess);
    g.fillRoundedRectangle (channel, channelWidth * 0.5f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle (channel.reduced (0.5f), channelWidth * 0.5f - 0.5f, 1.0f);
}

void positionCaptions (juce::Graphics& g, const layout::Entry& e, const juce::StringArray& captions, const Fonts& fonts)
{
    const auto r = e.bounds().toFloat();
    const auto n = captions.size();
    auto font = labelFont (fonts, positionCapitals);
    font.setExtraKerningFactor (0.1f);
    const auto pitch = n > 1 ? juce::jmax ((r.getHeight() - 30.0f) / (float) (n - 1), font.getHeight() + 1.0f) : 0.0f;

    for (int i = 0; i < n; ++i)
    {
        // Caption i names the value of position i, beside where that position's lever
        // stands, spread from the middle as far as the captions' lines need.
        const auto lever = verticalSelectorLeverY (r, i, n);
        const auto leverPitch = n > 1 ? std::abs (verticalSelectorLeverY (r, 0, n) - verticalSelectorLeverY (r, 1, n)) : 0.0f;
        const auto y = leverPitch > 0.0f ? r.getCentreY() + (lever - r.getCentreY()) * pitch / leverPitch : lever;
        // Wide enough for "KEYBOARD REPEAT" at full width: the rows beside the switches are free.
        const juce::Rectangle<float> area (r.getX() - 164.0f, y - font.getHeight() * 0.5f, 160.0f, font.getHeight());
        setLabel (g, captions[i].toUpperCase(), area, font, juce::Justification::centredRight, 0.5f, StyleSheet::Label);
    }
}

/** A knob whose label below it would stand on a control under it. */
bool labelAbove (const layout::Entry& knob)
{
    const auto below = juce::Rectangle<int> (knob.x, knob.y + 131, knob.width, 22);

    for (const auto& other : layout::controls())
        if (&other != &knob && other.kind == Kind::bigKnob && other.bounds().reduced (other.width / 8).intersects (below))
            return true;

    return false;
}

void paintControl (juce::Graphics& g, const layout::Entry& e, const Fonts& fonts, const Texts& texts)
{
    const auto r = e.bounds().toFloat();
    const juce::String label (e.label);

    switch (e.kind)
    {
        case Kind::fader:
            if (r.getWidth() > r.getHeight())
            {
                // The length fader: the step numbers along its travel.
                drawLabel (g, label, { r.getX() - 60.0f, r.getY() - 16.0f, 120.0f, 18.0f }, fonts);
                break;
            }
            if (juce::String (e.key).startsWith ("Step") && juce::String (e.key).endsWith ("Velocity"))
                break; // shares its place with the step's note fader
            faderTicks (g, capBounds (e));
            faderChannel (g, e);
            if (label.isEmpty())
                break;
            // The effects strip's faders run under their value display: their labels go above it.
            if (e.area == layout::Area::effectsStrip)
                drawLabel (g, label, { r.getX() - 6.0f, r.getY() + 1.0f, r.getWidth() + 12.0f, 19.0f }, fonts);
            else
                drawLabel (g, label, { r.getX() - 12.0f, r.getBottom() + 1.0f, r.getWidth() + 24.0f, 22.0f }, fonts);
            break;

        case Kind::knob:
            knobScale (g, e, smallKnobRadius);
            // The voice knobs stand over the output knob: their labels go above them.
            if (labelAbove (e))
                drawLabel (g, label, { r.getX(), r.getY() + 2.0f, r.getWidth(), 24.0f }, fonts);
            else
                drawLabel (g, label, { r.getX(), r.getY() + 131.0f, r.getWidth(), 22.0f }, fonts);
            break;

        case Kind::bigKnob:
            knobScale (g, e, bigKnobRadius);
            drawLabel (g, label, { r.getX(), r.getY() + 150.0f, r.getWidth(), 22.0f }, fonts);
            break;

        case Kind::wheel:
            recessFor (g, r.expanded (4.0f), 10.0f);
            drawLabel (g, label, { r.getX() - 12.0f, r.getBottom() + 6.0f, r.getWidth() + 24.0f, 22.0f }, fonts);
            break;

        case Kind::switchTwoWay:
        case Kind::switchThreeWay:
        {
            drawLabel (g, label, { r.getX() - 30.0f, r.getY() - 22.0f, r.getWidth() + 60.0f, 20.0f }, fonts);
            const auto found = texts.switchPositions.find (e.key);
            if (found != texts.switchPositions.end())
                positionCaptions (g, e, found->second, fonts);
            break;
        }

        case Kind::switchHorizontal:
            if (label.isNotEmpty())
            {
                drawLabel (g, "KEYS", { r.getX() - 4.0f, r.getBottom() + 1.0f, 40.0f, 16.0f }, fonts, positionCapitals);
                drawLabel (g, label, { r.getRight() - 36.0f, r.getBottom() + 1.0f, 40.0f, 16.0f }, fonts, positionCapitals);
            }
            break;

        case Kind::toggle:
        case Kind::button:
            if (label.isEmpty() || r.getWidth() < 60.0f)
                break;
            if (r.getWidth() >= 100.0f)
            {
                // Clear of the button's body, its shadow and its learn badge (which keeps a
                // fifth of the button's width from each edge). The keyboard-mode switches carry
                // theirs above, since the voice knobs' labels take the row below them, and so
                // does the randomise button, whose row below holds the limits' labels.
                const auto key = juce::String (e.key);
                const auto above = key.startsWith ("KeyboardMode.") || key == "RandomiseButton";
                const auto height = labelFont (fonts, labelCapitals).getHeight();
                const auto top = above ? r.getY() + r.getHeight() * 0.2f - 1.0f - height : bodyOf (e).getBottom() + 1.0f;
                drawLabel (g, label, { r.getX(), top, r.getWidth(), height }, fonts);
            }
            else
            {
                drawLabel (g, label, { r.getX(), r.getBottom() - 6.0f, r.getWidth(), 18.0f }, fonts);
            }
            break;

        case Kind::led:
            if (label.isNotEmpty())
                drawLabel (g, label, { r.getX() - 8.0f, r.getBottom() + 2.0f, r.getWidth() + 16.0f, 16.0f }, fonts);
            break;

        case Kind::display:
            recessFor (g, r.expanded (3.0f), 7.0f);
            if (label.isNotEmpty())
                drawLabel (g, label, { r.getX() - 10.0f, r.getY() - 21.0f, r.getWidth() + 20.0f, 17.0f }, fonts);
            break;

        case Kind::textDisplay:
            recessFor (g, r.expanded (3.0f), 7.0f);
            g.setColour (juce::Colour (0xff0b0a09));
            g.fillRoundedRectangle (r, 5.0f);
            break;

        case Kind::pad:
            drawLabel (g, label, { r.getCentreX() - 30.0f, r.getY() + 2.0f, 60.0f, 17.0f }, fonts);
            break;

        case Kind::keyboard:
            recessFor (g, r.withTrimmedTop (-6.0f), 6.0f);
            break;

        case Kind::area:
            if (label.isNotEmpty())
                drawLabel (g, label, r, fonts);
            break;

        case Kind::panel:
        case Kind::group:
            break;
    }
}

void paintSequencerFrame (juce::Graphics& g, const Fonts& fonts)
{
    // The step area: a darker field behind the sixteen columns with the step numbers' rail.
    const juce::Rectangle<float> field (950.0f, 1120.0f, 1128.0f, 360.0f);
    recessFor (g, field, 8.0f);
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    for (size_t i = 1; i < layout::stepX.size(); ++i)
    {
        const auto x = (float) (layout::stepX[i - 1] + layout::stepX[i]) * 0.5f;
        g.fillRect (juce::Rectangle<float> (x - 0.5f, field.getY() + 8.0f, 1.0f, field.getHeight() - 16.0f));
    }

    // Over the limits' labels, as large as the labels.
    const auto titleHeight = labelFont (fonts, labelCapitals).getHeight();
    drawTitle (g, "RANDOMISE", { 680.0f, 1221.0f - titleHeight, 222.0f, titleHeight }, fonts, titleHeight, StyleSheet::Orange.withAlpha (0.85f), false);
}
} // namespace

juce::Image paintBackground (bool sequencerShown, const Fonts& fonts, const Texts& texts)
{
    juce::Image image (juce::Image::ARGB, layout::viewWidth, layout::extendedViewHeight, true);
    juce::Graphics g (image);
    paintBase (g, image.getBounds());

    for (const auto& s : layout::sections())
    {
        if (s.kind != Kind::panel)
            continue;

        auto r = s.bounds().toFloat().reduced (4.0f, 3.0f);
        if (s.area == layout::Area::mainSection && s.y < 977)
            r = r.withBottom ((float) upperRowBottom);
        if (s.y >= 977)
            r = r.withTop (983.0f).withBottom ((float) layout::extendedViewHeight - 4.0f);
        paintPlate (g, r);
    }

    // Titles: panels across their top, groups over their controls.
    for (const auto& s : layout::sections())
    {
        juce::String title (s.label);
        if (s.kind == Kind::panel && juce::String (s.key) == "KeyboardSequencerPanel")
            title = sequencerShown ? "STEP SEQUENCER" : "";
        if (title.isEmpty())
            continue;

        const auto r = s.bounds().toFloat();
        if (s.kind == Kind::panel)
        {
            const auto top = s.y >= 977 ? 987.0f : r.getY() + (s.area == layout::Area::effectsStrip ? 8.0f : 12.0f);
            const auto isEffect = s.area == layout::Area::effectsStrip && juce::String (s.key) != "XModPanel";
            // The effect panels carry their on/off light and lock in the title row.
            const auto band = isEffect ? juce::Rectangle<float> (r.getX() + 48.0f, top, r.getWidth() - 96.0f, 32.0f)
                                       : juce::Rectangle<float> (r.getX(), top, r.getWidth(), 32.0f);
            const auto withRule = ! isEffect && r.getWidth() > 300.0f && juce::String (s.key) != "XModPanel";
            drawTitle (g, title, band, fonts, 33.0f, StyleSheet::Orange, withRule);
        }
        else
        {
            // The strip's sub-panels title their halves on the panel's title row.
            const auto top = s.area == layout::Area::effectsStrip ? 24.0f : r.getY();
            drawTitle (g, title, { r.getX(), top, r.getWidth(), 26.0f }, fonts, 23.0f, StyleSheet::OffWhite.withAlpha (0.9f),
                       s.area == layout::Area::mainSection);
        }
    }

    if (sequencerShown)
        paintSequencerFrame (g, fonts);

    for (const auto& e : layout::controls())
    {
        if (e.width == 0 || e.height == 0)
            continue;
        if (sequencerShown ? juce::String (e.key) == "Keyboard" : belongsToSequencer (e))
            continue;
        paintControl (g, e, fonts, texts);
    }

    return image;
}
juce::Rectangle<float> LabelPlacement::inkBounds() const
{
    juce::Rectangle<float> all;
    for (const auto& box : inkBoxes)
        all = all.isEmpty() ? box : all.getUnion (box);
    return all;
}

std::vector<LabelPlacement> backgroundLabels (bool sequencerShown, const Fonts& fonts, const Texts& texts)
{
    std::vector<LabelPlacement> labels;
    labelRecorder = &labels;
    paintBackground (sequencerShown, fonts, texts);
    labelRecorder = nullptr;
    return labels;
}

std::vector<RingPlacement> backgroundRings (bool sequencerShown, const Fonts& fonts, const Texts& texts)
{
    std::vector<RingPlacement> rings;
    ringRecorder = &rings;
    paintBackground (sequencerShown, fonts, texts);
    ringRecorder = nullptr;
    return rings;
}
} // namespace vellix::artwork
