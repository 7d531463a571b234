#pragma once

#include "parameters/ValueTreeListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zandrel
{
class MidiCCManager;
}

namespace zandrel::gui
{
/** Makes a control MIDI-learnable: while learning, a transparent overlay covers the control
    so that a click makes it the learn target and a double-click removes its mapping, and the
    control's look draws a badge with the mapped controller number. The control is known to
    the mapping store by its component name. Message thread only. */
class MidiMappable_GUI_Base : public juce::ComponentListener
{
public:
    explicit MidiMappable_GUI_Base (juce::Component& owner);
    ~MidiMappable_GUI_Base() override;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    virtual void setMidiCCManager (zandrel::MidiCCManager& manager);
    virtual void removeMapping();

    /** The badge: a grey box and the controller number ("--" for none), blue on the learn
        target, in the largest font not above fontHeight that fits the area's width. The
        learn target's box also gets a bright ring around it. */
    void drawMidiCCNumber (juce::Graphics& g, juce::Rectangle<float> area, float fontHeight);

    /** The ring around the learn target's badge: its colour, and its width for a badge area
        (a share of the box's smaller side, never thinner than targetRingMinimumWidth). */
    static constexpr juce::uint32 targetRingColour = 0xff3de8ff;
    static constexpr float targetRingMinimumWidth = 6.0f;
    static float targetRingWidth (juce::Rectangle<float> area);

    /** True while the control has a store and the store is learning. */
    bool isShowingLearnState() const;

    juce::String getBadgeText() const { return ccNumber == -1 ? juce::String ("--") : juce::String (ccNumber); }

    /** The font height the badge uses for text in an area of the given width: the start
        height (kept within 0.1 to 10000) lowered in steps of 0.1 until the text fits, but
        never below minimumBadgeFontHeight, so an area too narrow for any text still ends. */
    static float fitBadgeFontHeight (const juce::String& text, float areaWidth, float startHeight);
    static constexpr float minimumBadgeFontHeight = 4.0f;

    class Overlay : public juce::Component
    {
    public:
        explicit Overlay (MidiMappable_GUI_Base& mixin);

        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

    private:
        MidiMappable_GUI_Base& mixin;
    };

    int ccNumber = -1;
    juce::Component& owner;
    zandrel::ValueTreeListener ccTreeListener;
    zandrel::MidiCCManager* ccManager = nullptr;
    Overlay overlay;
    bool isLearnTarget = false;
    float badgeAlpha = 0.5f;

private:
    void learnChanged (juce::ValueTree& root);
    void targetChanged (juce::ValueTree& root);

    JUCE_DECLARE_NON_COPYABLE (MidiMappable_GUI_Base)
};
} // namespace zandrel::gui
