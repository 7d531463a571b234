/*
 * Builds icon buttons from SVG text. parseIcon turns the text into a drawable and recolours its
 * black, and each constructor makes one drawable per state, keeps them in the members and passes
 * them to setImages.
 */
#include "gui/DrawableButton.h"

namespace zandrel::gui
{
std::unique_ptr<juce::Drawable> DrawableButton::parseIcon (const char* svg, int size, juce::Colour colour)
{
    // A null text or a non-positive size gives a null drawable without any parsing.
    if (svg == nullptr || size <= 0)
        return {};

    auto drawable = juce::Drawable::createFromImageData (svg, (size_t) size);

    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::black, colour);

    return drawable;
}

DrawableButton::DrawableButton (const char* onSvg, int onSize, juce::Colour onColour,
                                const char* offSvg, int offSize, juce::Colour offColour)
    : juce::DrawableButton ("button", juce::DrawableButton::ImageFitted)
    , activeDrawable (parseIcon (onSvg, onSize, onColour))
    , normalDrawable (parseIcon (offSvg, offSize, offColour))
{
    // The on icon is given as the toggled-on image; the over, down and disabled slots are left
    // empty.
    setImages (normalDrawable.get(), nullptr, nullptr, nullptr, activeDrawable.get());
}

DrawableButton::DrawableButton (const char* svg, int size, juce::Colour pressedColour, juce::Colour overColour,
                                juce::Colour normalColour)
    : juce::DrawableButton ("button", juce::DrawableButton::ImageFitted)
    , activeDrawable (parseIcon (svg, size, pressedColour))
    , hoverDrawable (parseIcon (svg, size, overColour))
    , normalDrawable (parseIcon (svg, size, normalColour))
{
    // The pressed colour serves both while pressed and while toggled on.
    setImages (normalDrawable.get(), hoverDrawable.get(), activeDrawable.get(), nullptr, activeDrawable.get());
}

DrawableButton::~DrawableButton() = default;
} // namespace zandrel::gui
