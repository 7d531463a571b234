/*
 * Draws the vertical faders of the VOReze_Slider kind from images. drawLinearSlider paints the
 * background, then the thumb, then the learn badge. The background draws the glow strip and reuses
 * the film-strip look's focus corners. The thumb draws a light, clipped to the channel, and then
 * the cap. getSliderLayout shortens the travel by the slider's insets, which moves the sliderPos
 * the framework hands to the drawing calls. Sliders of any other class get no drawing from these
 * overrides.
 */
#include "gui/Vellix_Slider_LookAndFeel.h"

#include "gui/ImageStrip.h"
#include "gui/Paths.h"
#include "gui/SliderLookGeometry.h"
#include "gui/VOReze_Slider.h"
#include "gui/Vellix_Filmstrip_LookAndFeel.h"

namespace strip = zandrel::gui::ImageStrip;

void Vellix_Slider_LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                  float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                  juce::Slider& s)
{
    // The background goes first so that the light and cap cover the glow and corners.
    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, s);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, s);

    if (auto* slider = dynamic_cast<VOReze_Slider*> (&s); slider != nullptr && slider->isShowingLearnState())
    {
        namespace geometry = zandrel::gui::SliderLookGeometry;
        slider->drawMidiCCNumber (g, geometry::faderBadgeArea (slider->getWidth(), y, height), geometry::faderBadgeFontHeight);
    }
}

void Vellix_Slider_LookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int, int y, int width, int height, float, float,
                                                            float, juce::Slider::SliderStyle, juce::Slider& s)
{
    auto* slider = dynamic_cast<VOReze_Slider*> (&s);

    if (slider == nullptr)
        return;

    // Unlike drawGlow, this draws frame 0 even at zero amount. The frame is clamped to 0..99, and
    // 0.5 gives std::round(49.5) = 50. The image keeps its own width, centred in the slider width
    // and ignoring x, and is stretched down the track from y.
    if (const auto& glow = slider->glowImage; glow.isValid())
    {
        const auto frame = juce::jlimit (0, 99, (int) std::round (slider->xmodAmount * 99.0f));
        const auto source = strip::frameArea (glow.getWidth(), glow.getHeight(), 100, frame);
        g.drawImage (glow, (width - glow.getWidth()) / 2, y, glow.getWidth(), height,
                     source.getX(), source.getY(), source.getWidth(), source.getHeight());
    }

    // The corners span the full width from 60 pixels down and are 120 pixels shorter than the
    // slider: 80 by 400 gives {0, 60, 80, 280}.
    Vellix_Filmstrip_LookAndFeel::drawFocusCorners (
        g, *slider, { 0, 60, juce::jmax (slider->getWidth(), 0), juce::jmax (slider->getHeight() - 120, 0) });
}

void Vellix_Slider_LookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                       float, float, juce::Slider::SliderStyle, juce::Slider& s)
{
    auto* slider = dynamic_cast<VOReze_Slider*> (&s);

    // A zero size must stop here because the scratch image below is made at this size.
    if (slider == nullptr || width <= 0 || height <= 0)
        return;

    if (const auto& light = slider->thumbOverlayImage; light.isValid())
    {
        // The light is drawn into a cleared scratch image so the rounded 11-pixel channel clip
        // applies only to it. For a width of 40 the channel starts at (40 − 11) / 2 = 14 in
        // integer division.
        juce::Image channel (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics cg (channel);
            juce::Path clip;
            clip.addRoundedRectangle ((float) ((width - 11) / 2), 0.0f, 11.0f, (float) height, 8.0f);
            cg.reduceClipRegion (clip);
            // The light's top sits 1.4 light-heights above sliderPos: sliderPos 200 and a 50-pixel
            // light give y 130.
            cg.drawImageAt (light, (width - light.getWidth()) / 2, (int) (sliderPos - 1.4f * (float) light.getHeight()));
        }
        g.drawImage (channel, x, y, width, height, 0, 0, width, height);
    }

    if (const auto& cap = slider->thumbImage; cap.isValid())
        g.drawImageAt (cap, 0, VOReze_Slider::faderCapArea (sliderPos, cap).getY());
}

int Vellix_Slider_LookAndFeel::getSliderThumbRadius (juce::Slider& s)
{
    auto* slider = dynamic_cast<VOReze_Slider*> (&s);
    // Half the cap height, truncated, so a 45-pixel cap gives 22; with no cap image it is 0.
    return slider != nullptr && slider->thumbImage.isValid() ? (int) ((float) slider->thumbImage.getHeight() * 0.5f) : 0;
}

juce::Slider::SliderLayout Vellix_Slider_LookAndFeel::getSliderLayout (juce::Slider& s)
{
    auto layout = juce::LookAndFeel_V4::getSliderLayout (s);

    if (auto* slider = dynamic_cast<VOReze_Slider*> (&s); slider != nullptr && s.getSliderStyle() == juce::Slider::LinearVertical)
    {
        // The start inset is capped at the bounds height so trimming never inverts the bounds, and
        // the end inset clamps the height at 0. Height 300 with insets 20 and 30 gives travel
        // starting 20 lower with height 250.
        const auto start = juce::jmin (slider->travelStartInset, layout.sliderBounds.getHeight());
        layout.sliderBounds = layout.sliderBounds.withTrimmedTop (start);
        layout.sliderBounds.setHeight (juce::jmax (0, layout.sliderBounds.getHeight() - slider->travelEndInset));
    }

    return layout;
}

void Vellix_Slider_LookAndFeel::highlightGrading (juce::Graphics& g, VOReze_Slider* slider)
{
    if (slider == nullptr)
        return;

    // The grading sits at x 10 and is 55 wide. Its top is 27, or h − 32 for sliders under 59 tall,
    // and its height is h − 59, never below 0. For h 300 this gives {10, 27, 55, 241}.
    const auto picture = Paths::Images.getImage ("channel grading green (GR).png");

    if (! picture.isValid())
        return;

    const auto h = slider->getHeight();
    g.drawImage (picture, juce::Rectangle<int> (10, juce::jmin (27, h - 32), 55, juce::jmax (0, h - 59)).toFloat());
}
