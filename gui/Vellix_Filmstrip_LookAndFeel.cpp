/*
 * Draws sliders of the VOReze_Slider kind from image strips. The value picks one frame of the
 * slider's own strip, the cross-modulation amount picks a frame of a 100-frame glow strip, corner
 * pictures mark the cross-modulation target, and the learn state adds the MIDI CC number. Each
 * layer is painted over the one before it: for knobs the corners, glow, frame and badge; for
 * linear sliders the glow, frame and badge. Any other slider class draws nothing. drawGlow and
 * drawFocusCorners are static so the fader look can reuse them.
 */
#include "gui/Vellix_Filmstrip_LookAndFeel.h"

#include "gui/ImageStrip.h"
#include "gui/Paths.h"
#include "gui/SliderLookGeometry.h"
#include "gui/VOReze_Slider.h"

namespace geometry = zandrel::gui::SliderLookGeometry;
namespace strip = zandrel::gui::ImageStrip;

void Vellix_Filmstrip_LookAndFeel::drawGlow (juce::Graphics& g, const juce::Image& glowStrip, float amount, juce::Rectangle<int> area)
{
    // noFrame means no glow is drawn at all.
    const auto frame = strip::glowFrame (amount);

    if (frame == strip::noFrame || ! glowStrip.isValid())
        return;

    // The chosen frame of the 100-frame strip is stretched over the whole area passed in.
    const auto source = strip::frameArea (glowStrip.getWidth(), glowStrip.getHeight(), 100, frame);
    g.drawImage (glowStrip, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 source.getX(), source.getY(), source.getWidth(), source.getHeight());
}

void Vellix_Filmstrip_LookAndFeel::drawFocusCorners (juce::Graphics& g, const VOReze_Slider& slider, juce::Rectangle<int> frame)
{
    // All three flags must hold, so a slider that can be modulated but is not the current target
    // shows no corners.
    if (! (slider.isXModdable && slider.isXModPanelShown && slider.isXModTarget))
        return;

    // Key i pairs with cell i from focusCornerCells; a picture that fails to load skips only that
    // corner.
    static const char* const cornerKeys[] = { "XMod-Focus-Glow/xmod-focus-corner-1.png", "XMod-Focus-Glow/xmod-focus-corner-2.png",
                                              "XMod-Focus-Glow/xmod-focus-corner-3.png", "XMod-Focus-Glow/xmod-focus-corner-4.png" };
    const auto cells = geometry::focusCornerCells (frame);

    for (int i = 0; i < 4; ++i)
    {
        const auto picture = Paths::Images.getImage (cornerKeys[i]);

        if (picture.isValid())
            g.drawImage (picture, cells[(size_t) i].toFloat());
    }
}

namespace
{
// The frame is stretched over the slider's full bounds from 0,0, not over the x/y area the
// framework passes in; an empty source rectangle draws nothing.
void drawStripFrame (juce::Graphics& g, const VOReze_Slider& slider, int frame)
{
    const auto& image = slider.stripImage;

    if (frame == strip::noFrame || ! image.isValid())
        return;

    const auto source = strip::frameArea (image.getWidth(), image.getHeight(), slider.numFrames, frame);

    if (! source.isEmpty())
        g.drawImage (image, 0, 0, slider.getWidth(), slider.getHeight(),
                     source.getX(), source.getY(), source.getWidth(), source.getHeight());
}
} // namespace

void Vellix_Filmstrip_LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                     juce::Slider::SliderStyle style, juce::Slider& s)
{
    auto* slider = dynamic_cast<VOReze_Slider*> (&s);

    if (slider == nullptr)
        return;

    drawGlow (g, slider->glowImage, slider->xmodAmount, { x, y, width, height });

    const auto start = slider->getMinimum();
    const auto end = slider->getMaximum();
    const auto value = slider->getValue();
    // Linear in the range, with no skew: range 0..10 and value 2.5 give 0.25. An empty or inverted
    // range gives 0, the first frame. The value is narrowed to float precision, like the rotary
    // position.
    const auto proportion = end > start ? (double) (float) ((value - start) / (end - start)) : 0.0;
    drawStripFrame (g, *slider, geometry::lookFrame (proportion, slider->getInterval(), slider->numFrames));

    if (slider->isShowingLearnState())
    {
        // Only the horizontal and vertical styles set a flag; any other linear style passes both
        // as false.
        const auto area = geometry::linearStripBadgeArea (style == juce::Slider::LinearHorizontal,
                                                          style == juce::Slider::LinearVertical,
                                                          slider->getWidth(), slider->getHeight());
        // The badge font is the area height divided by 2.1, so a 21-pixel area gives 10 pixels.
        slider->drawMidiCCNumber (g, area, area.getHeight() / 2.1f);
    }
}

void Vellix_Filmstrip_LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                     float sliderPosProportional, float, float, juce::Slider& s)
{
    auto* slider = dynamic_cast<VOReze_Slider*> (&s);

    if (slider == nullptr)
        return;

    const auto w = slider->getWidth();
    const auto h = slider->getHeight();
    // The corner frame is the slider inset by 35 pixels on every side, so 120 by 120 gives {35,
    // 35, 50, 50}; jmax keeps sliders under 70 pixels from getting a negative size.
    drawFocusCorners (g, *slider, { 35, 35, juce::jmax (w - 70, 0), juce::jmax (h - 70, 0) });
    drawGlow (g, slider->glowImage, slider->xmodAmount, { x, y, width, height });

    // The framework's proportional position follows the slider's skew, unlike the linear path
    // above.
    drawStripFrame (g, *slider, geometry::lookFrame ((double) sliderPosProportional, slider->getInterval(), slider->numFrames));

    if (slider->isShowingLearnState())
    {
        const auto area = geometry::rotaryBadgeArea (w, h);
        slider->drawMidiCCNumber (g, area, area.getHeight() / 2.1f);
    }
}
