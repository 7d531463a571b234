/*
 * A slider drawn as one frame picked from a vertical strip image, with a MIDI learn badge over it.
 * The constructor works out the frame size once. paint maps the value to a frame through
 * getFrameToShow and copies that frame's rows, then asks badgeAreaFor and badgeFontHeightFor where
 * to draw the controller number and how big.
 */
#include "gui/FilmStripImage.h"

#include "gui/ImageStrip.h"
#include "gui/SliderKeys.h"

FilmStripImage::FilmStripImage (juce::Image strip, int frames, bool)
    : zandrel::gui::MidiMappable_GUI_Base (static_cast<juce::Component&> (*this))
    , numFrames (frames)
    , image (strip)
    , frameWidth (strip.isValid() ? (float) strip.getWidth() : 0.0f)
    , frameHeight (strip.isValid() && frames > 0 ? (float) (strip.getHeight() / frames) : 0.0f)
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setWantsKeyboardFocus (true);
    // As a knob: the keys come with Tab, never with a click.
    setMouseClickGrabsKeyboardFocus (false);
}

bool FilmStripImage::keyPressed (const juce::KeyPress& key)
{
    return zandrel::gui::pressKeyAsGesture (*this, key);
}

FilmStripImage::~FilmStripImage() = default;

int FilmStripImage::getFrameToShow()
{
    return zandrel::gui::ImageStrip::roundedFrame (valueToProportionOfLength (getValue()), numFrames);
}

juce::Rectangle<float> FilmStripImage::badgeAreaFor (SliderStyle style, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;

    auto reduced = [&] (float dx, float dy)
    {
        return juce::Rectangle<float> (dx, dy, juce::jmax (w - 2.0f * dx, 0.0f), juce::jmax (h - 2.0f * dy, 0.0f));
    };

    switch (style)
    {
        case LinearHorizontal:
            // For a 100 by 40 control this insets by 30 and 8, giving an area at 30, 8 of 40 by
            // 24.
            return reduced ((float) juce::roundToInt (w * 0.3f), (float) juce::roundToInt (h * 0.2f));
        case RotaryVerticalDrag:
            // Both insets come from the width, so a square knob gets a centred square badge.
            return reduced (w * 0.2f, w * 0.2f);
        case LinearVertical:
            // The badge takes the full width and the middle fifth of the height.
            return reduced (0.0f, h * 0.4f);
        default:
            return {};
    }
}

float FilmStripImage::badgeFontHeightFor (SliderStyle style, juce::Rectangle<float> area)
{
    return (style == LinearVertical ? 0.9f : 0.8f) * area.getHeight();
}

void FilmStripImage::paint (juce::Graphics& g)
{
    const auto frame = getFrameToShow();

    if (frame != zandrel::gui::ImageStrip::noFrame && image.isValid() && frameHeight > 0.0f)
        g.drawImage (image, 0, 0, getWidth(), getHeight(),
                     0, (int) ((float) frame * frameHeight), (int) frameWidth, (int) frameHeight);

    if (isShowingLearnState())
    {
        const auto style = getSliderStyle();
        const auto area = badgeAreaFor (style, getWidth(), getHeight());

        // Only the styles that badgeAreaFor places get a badge.
        if (style == LinearHorizontal || style == RotaryVerticalDrag || style == LinearVertical)
            drawMidiCCNumber (g, area, badgeFontHeightFor (style, area));
    }
}
