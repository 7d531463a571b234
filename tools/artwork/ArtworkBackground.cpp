#include "editor/Vellix_LayoutTable.h"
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

/** The glyph boxes (a font height high) of a single line of text as drawFittedText sets it in its area. */
juce::Rectangle<float> textBoundsIn (juce::Rectangle<float> area, const juce::Font& font, const juce::String& text,
                                     juce::Justification justification, float minimumHorizontalScale)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification, 1,
                          minimumHorizontalScale);
    return glyphs.getBoundingBox (0, -1, false);
}

void recordLabel (const juce::String& text, juce::Rectangle<float> area, const juce::Font& font, juce::Justification justification,
                  float minimumHorizontalScale)
{
    if (labelRecorder != nullptr)
        labelRecorder->push_back ({ text, area, font.getHeight(), textBoundsIn (area, font, text, justification, minimumHorizontalScale) });
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const Fonts& fonts, float height = 21.0f)
{
    // No label smaller than reads at the default window size; its box grows round its centre.
    height = juce::jmax (height, smallestLabelHeight);
    area = area.withSizeKeepingCentre (area.getWidth(), juce::jmax (area.getHeight(), height));

    auto font = fonts.label (height);
    font.setExtraKerningFactor (0.08f);
    recordLabel (text, area, font, juce::Justification::centred, 0.7f);
    g.setFont (font);
    g.setColour (StyleSheet::Label);
    g.drawFittedText (text, area.toNearestInt(), juce::Justification::centred, 1, 0.7f);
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

void knobScale (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    // Dots at both ends and the middle of the travel, outside the knob's arc.
    const auto c = r.getCentre();
    for (int i = 0; i <= 10; ++i)
    {
        const auto a = knobStartAngle + (knobEndAngle - knobStartAngle) * (float) i / 10.0f;
        const auto major = i % 5 == 0;
        g.setColour (major ? StyleSheet::Tick.brighter (0.4f) : StyleSheet::Tick);
        const auto d = major ? 4.0f : 2.5f;
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (c.getPointOnCircumference (radius + 20.0f, a)));
    }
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

/** Where a vertical fader's cap can stand: the step faders' travel ends above the step's
    light and number. */
juce::Rectangle<float> capBounds (const layout::Entry& fader)
{
    const auto r = shownBounds (fader);

    if (juce::String (fader.key).startsWith ("Step"))
        return r.withBottom (juce::jmin (r.getBottom(), (float) layout::stepCapLowestRow));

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
    for (int i = 0; i < n; ++i)
    {
        const auto top = r.getY() + 15.0f;
        const auto bottom = r.getBottom() - 15.0f;
        const auto y = n > 1 ? top + (bottom - top) * (float) i / (float) (n - 1) : r.getCentreY();
        const auto height = smallestLabelHeight;
        // Wide enough for "KEYBOARD REPEAT" at full width: the rows beside the switches are free.
        const juce::Rectangle<float> area (r.getX() - 144.0f, y - height * 0.5f, 140.0f, height);

        auto font = fonts.label (height);
        recordLabel (captions[i].toUpperCase(), area, font, juce::Justification::centredRight, 0.5f);
        g.setFont (font);
        g.setColour (StyleSheet::Label.withAlpha (0.85f));
        g.drawFittedText (captions[i].toUpperCase(), area.toNearestInt(), juce::Justification::centredRight, 1, 0.5f);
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
                drawLabel (g, label, { r.getX() - 60.0f, r.getY() - 16.0f, 120.0f, 18.0f }, fonts, 16.0f);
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
                drawLabel (g, label, { r.getX() - 6.0f, r.getY() + 1.0f, r.getWidth() + 12.0f, 19.0f }, fonts, 17.0f);
            else
                drawLabel (g, label, { r.getX() - 12.0f, r.getBottom() + 1.0f, r.getWidth() + 24.0f, 22.0f }, fonts);
            break;

        case Kind::knob:
            knobScale (g, r, 34.0f);
            // The voice knobs stand over the output knob: their labels go above them.
            if (labelAbove (e))
                drawLabel (g, label, { r.getX(), r.getY() + 12.0f, r.getWidth(), 22.0f }, fonts);
            else
                drawLabel (g, label, { r.getX(), r.getY() + 131.0f, r.getWidth(), 22.0f }, fonts);
            break;

        case Kind::bigKnob:
            knobScale (g, r, 54.0f);
            drawLabel (g, label, { r.getX(), r.getY() + 150.0f, r.getWidth(), 22.0f }, fonts, 20.0f);
            break;

        case Kind::wheel:
            recessFor (g, r.expanded (4.0f), 10.0f);
            drawLabel (g, label, { r.getX() - 12.0f, r.getBottom() + 6.0f, r.getWidth() + 24.0f, 22.0f }, fonts);
            break;

        case Kind::switchTwoWay:
        case Kind::switchThreeWay:
        {
            drawLabel (g, label, { r.getX() - 30.0f, r.getY() - 22.0f, r.getWidth() + 60.0f, 20.0f }, fonts, 16.0f);
            const auto found = texts.switchPositions.find (e.key);
            if (found != texts.switchPositions.end())
                positionCaptions (g, e, found->second, fonts);
            break;
        }

        case Kind::switchHorizontal:
            if (label.isNotEmpty())
            {
                drawLabel (g, "KEYS", { r.getX() - 4.0f, r.getBottom() + 1.0f, 40.0f, 16.0f }, fonts, 14.0f);
                drawLabel (g, label, { r.getRight() - 36.0f, r.getBottom() + 1.0f, 40.0f, 16.0f }, fonts, 14.0f);
            }
            break;

        case Kind::toggle:
        case Kind::button:
            if (label.isEmpty() || r.getWidth() < 60.0f)
                break;
            // Under the picture's solid part, which reaches 85 rows down a 100-row button.
            if (r.getWidth() >= 100.0f)
                drawLabel (g, label, { r.getX(), r.getY() + 84.0f, r.getWidth(), 18.0f }, fonts, 16.0f);
            else
                drawLabel (g, label, { r.getX(), r.getBottom() - 6.0f, r.getWidth(), 18.0f }, fonts, 15.0f);
            break;

        case Kind::led:
            if (label.isNotEmpty())
                drawLabel (g, label, { r.getX() - 8.0f, r.getBottom() + 2.0f, r.getWidth() + 16.0f, 16.0f }, fonts, 15.0f);
            break;

        case Kind::display:
            recessFor (g, r.expanded (3.0f), 7.0f);
            if (label.isNotEmpty())
                drawLabel (g, label, { r.getX() - 10.0f, r.getY() - 21.0f, r.getWidth() + 20.0f, 17.0f }, fonts, 16.0f);
            break;

        case Kind::textDisplay:
            recessFor (g, r.expanded (3.0f), 7.0f);
            g.setColour (juce::Colour (0xff0b0a09));
            g.fillRoundedRectangle (r, 5.0f);
            break;

        case Kind::pad:
            drawLabel (g, label, { r.getCentreX() - 30.0f, r.getY() + 2.0f, 60.0f, 17.0f }, fonts, 15.0f);
            break;

        case Kind::keyboard:
            recessFor (g, r.withTrimmedTop (-6.0f), 6.0f);
            break;

        case Kind::area:
            if (label.isNotEmpty())
                drawLabel (g, label, r, fonts, 15.0f);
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

    drawTitle (g, "RANDOMISE", { 680.0f, 1206.0f, 222.0f, 20.0f }, fonts, smallestLabelHeight, StyleSheet::Orange.withAlpha (0.85f), false);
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
std::vector<LabelPlacement> backgroundLabels (bool sequencerShown, const Fonts& fonts, const Texts& texts)
{
    std::vector<LabelPlacement> labels;
    labelRecorder = &labels;
    paintBackground (sequencerShown, fonts, texts);
    labelRecorder = nullptr;
    return labels;
}
} // namespace vellix::artwork
