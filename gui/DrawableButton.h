#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zandrel::gui
{
/** An icon button built from black-filled SVG text, recoloured per state. */
class DrawableButton : public juce::DrawableButton
{
public:
    /** Two-state form: the on icon while toggled on, the off icon otherwise. */
    DrawableButton (const char* onSvg, int onSize, juce::Colour onColour,
                    const char* offSvg, int offSize, juce::Colour offColour);

    /** One-icon form: one picture in the pressed, mouse-over and normal colours. */
    DrawableButton (const char* svg, int size, juce::Colour pressedColour, juce::Colour overColour, juce::Colour normalColour);

    ~DrawableButton() override;

    std::unique_ptr<juce::Drawable> activeDrawable, hoverDrawable, normalDrawable;

    /** The icon in the given colour; null when the text does not parse. */
    static std::unique_ptr<juce::Drawable> parseIcon (const char* svg, int size, juce::Colour colour);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableButton)
};
} // namespace zandrel::gui
