#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zandrel::gui
{
class TooltipHandler;
}

/** Look of the hover tooltip window and of the value pop-up's label: a dark, red-edged box
    whose size and font follow the value pop-up. Without a handler the framework's own tooltip
    placement and drawing are used. */
class Vellix_TooltipLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit Vellix_TooltipLookAndFeel (zandrel::gui::TooltipHandler* handler = nullptr);
    ~Vellix_TooltipLookAndFeel() override = default;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    zandrel::gui::TooltipHandler* tooltipHandler = nullptr;
};
