/*
 * Lays a Header and a Footer, each built from the parameter tree, over the editor's content: the
 * header at the top and the footer at the bottom, each clamped to the component's height. resized
 * also renders a drop shadow under the header into an image, which paint stretches over the whole
 * component. hitTest accepts only points inside the two bars.
 */
#pragma once

#include "layout/Vellix_EditorGeometry.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace zandrel::gui
{
/** The transparent layer over the editor's content: a header bar along the top, a footer bar
    along the bottom, a soft shadow under the header; clicks anywhere else fall through to the
    view underneath. */
template <typename Header, typename Footer>
class PluginFrameComponent : public juce::Component
{
public:
    explicit PluginFrameComponent (juce::AudioProcessorValueTreeState& tree)
        : header (tree)
        , footer (tree, true)
    {
        addAndMakeVisible (header);
        addAndMakeVisible (footer);
    }

    ~PluginFrameComponent() override = default;

    virtual int getHeaderHeight() { return Vellix_EditorGeometry::headerHeight; }
    virtual int getFooterHeight() { return Vellix_EditorGeometry::footerHeight; }

    bool hitTest (int x, int y) override
    {
        // Returning false everywhere else lets clicks between the bars reach the components
        // underneath.
        return header.getBounds().contains (x, y) || footer.getBounds().contains (x, y);
    }

    void paint (juce::Graphics& g) override
    {
        if (! shadowImage.isValid())
            return;

        // The image is drawn scaled to the current size, so one rendered at an earlier size is
        // stretched; a zero image dimension leaves that axis unscaled.
        const auto sx = shadowImage.getWidth() > 0 ? (float) getWidth() / (float) shadowImage.getWidth() : 1.0f;
        const auto sy = shadowImage.getHeight() > 0 ? (float) getHeight() / (float) shadowImage.getHeight() : 1.0f;
        g.drawImageTransformed (shadowImage, juce::AffineTransform::scale (sx, sy));
    }

    void resized() override
    {
        const auto w = getWidth(), h = getHeight();
        header.setBounds (0, 0, w, juce::jmin (h, getHeaderHeight()));
        const auto f = juce::jmin (h, getFooterHeight());
        footer.setBounds (0, h - f, w, f);

        // While hidden no image is rendered; the last one, if any, is kept and paint uses it.
        if (! isVisible())
            return;

        shadowImage = juce::Image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
        juce::Graphics g (shadowImage);
        const juce::DropShadow shadow (shadowColour, shadowRadius, { 0, 5 });
        // The rectangle reaches 10 px past each side so the shadow's ends fall outside the
        // component, and the 5 px offset pushes it below the header.
        shadow.drawForRectangle (g, { -10, 0, juce::jmax (0, header.getWidth() + 20), juce::jmax (0, header.getHeight()) });
    }

    Header header;
    Footer footer;
    int shadowRadius = 35;
    juce::Colour shadowColour { 0xff000000 };
    juce::Image shadowImage;
};
} // namespace zandrel::gui
