#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zandrel::gui
{
/** A soft drop shadow under another component, following its bounds and visibility. The
    owner gives it the whole area of the target's parent and puts it just behind the target. */
class ShadowImageComponent : public juce::ImageComponent,
                             private juce::ComponentListener
{
public:
    explicit ShadowImageComponent (juce::Component& target);
    ~ShadowImageComponent() override;

    /** The rectangle the shadow is cast for, for a target with these bounds in its parent. */
    static juce::Rectangle<int> shadowAreaFor (juce::Rectangle<int> targetBounds);

    juce::Component* const shadowTarget;
    juce::Image shadowImage;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void componentVisibilityChanged (juce::Component&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShadowImageComponent)
};
} // namespace zandrel::gui
