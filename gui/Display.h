#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zandrel::gui
{
/** A numeric display: a slider without a knob that shows its value as glowing text. In drag
    mode a vertical drag changes it by one per 10 pixels; in click mode a click on the upper
    half steps it up and on the lower half down. */
class Display : public juce::Slider
{
public:
    Display();
    ~Display() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    virtual float getFontHeight();

    /** The value a drag reaches from the value at mouse-down, moved by dy pixels downwards:
        one unit per 10 pixels upwards, clamped, cut toward zero. */
    static double dragValue (double valueAtMouseDown, float dy, double minimum, double maximum);
    /** The value a click-mode release gives. */
    static double clickValue (double value, bool upperHalf, bool noStep, double minimum, double maximum);

    std::unique_ptr<juce::Slider::ScopedDragNotification> dragNotification;
    bool mouseEnabled = true;
    bool dragToChange = true;
    bool noClickStep = false;
    bool isMouseDown = false;
    bool clickedUpperHalf = false;
    float fontScale = 1.0f;
    float glowRadius = 1.5f;
    juce::String text;
    juce::Font font;
    juce::Point<float> mouseDownPosition;
    juce::Point<float> lastDragPosition;
    juce::Image glowImage;
    float valueAtMouseDown = 0.0f;
    juce::Colour glowColour { 0x00000000 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Display)
};

/** Walks every descendant of the component, a parent before its children, and calls the
    function on each one of the given type. */
template <typename ComponentType>
void callOnAllChildren (juce::Component* parent, std::function<void (ComponentType*)> function)
{
    if (parent == nullptr)
        return;

    for (int i = 0; i < parent->getNumChildComponents(); ++i)
    {
        auto* child = parent->getChildComponent (i);

        if (auto* typed = dynamic_cast<ComponentType*> (child))
            function (typed);

        callOnAllChildren<ComponentType> (child, function);
    }
}
} // namespace zandrel::gui

using zandrel::gui::callOnAllChildren;
