#pragma once

#include "gui/MidiMappable_GUI_Base.h"
#include "gui/ZD_CustomComponent.h"

/** A spring-loaded press-and-drag pad: a vertical drag of 250 pixels sweeps its range
    (upwards raises it) and letting go returns it to its rest value. Listeners hear every
    change at once. Message thread only. */
class Vellix_PPC_Slider : public ZD_CustomComponent,
                          public zandrel::gui::MidiMappable_GUI_Base
{
public:
    Vellix_PPC_Slider();
    ~Vellix_PPC_Slider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The value a drag of dy pixels (downwards positive) reaches from the value at mouse-down. */
    static float dragValue (const juce::NormalisableRange<float>& range, float valueAtMouseDown, float dy);

    bool isPressed() const noexcept { return pressed; }

private:
    juce::Image releasedImage, pressedImage;
    juce::Point<float> mouseDownPosition;
    float valueAtMouseDown = 0.0f;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vellix_PPC_Slider)
};
