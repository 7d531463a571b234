/*
 * Keeps an image the size of the target's parent holding a black drop shadow drawn around the
 * target. The image is redrawn each time the target moves or is resized, and this component
 * follows the target's visibility.
 */
#include "gui/ShadowImageComponent.h"

namespace zandrel::gui
{
ShadowImageComponent::ShadowImageComponent (juce::Component& target)
    : juce::ImageComponent (juce::String())
    , shadowTarget (&target)
{
    shadowTarget->addComponentListener (this);
}

ShadowImageComponent::~ShadowImageComponent()
{
    if (shadowTarget != nullptr)
        shadowTarget->removeComponentListener (this);

    shadowImage = {};
}

// The shadow extends 10 pixels past each side horizontally; for example, bounds (100, 50, 200, 40)
// give (90, 50, 220, 40).
juce::Rectangle<int> ShadowImageComponent::shadowAreaFor (juce::Rectangle<int> bounds)
{
    return { bounds.getX() - 10, bounds.getY(), juce::jmax (bounds.getWidth() + 20, 0), juce::jmax (bounds.getHeight(), 0) };
}

void ShadowImageComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    auto* parent = shadowTarget->getParentComponent();

    // A parent without area produces no new image, and the previous image stays shown.
    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0)
        return;

    // The image starts fully transparent, so only the shadow is visible.
    juce::Image image (juce::Image::ARGB, parent->getWidth(), parent->getHeight(), true);
    {
        juce::Graphics g (image);
        const juce::DropShadow shadow (juce::Colour (0xff000000), 35, { 0, 5 });
        shadow.drawForRectangle (g, shadowAreaFor (shadowTarget->getBounds()));
    }

    shadowImage = image;
    setImage (shadowImage);
}

void ShadowImageComponent::componentVisibilityChanged (juce::Component&)
{
    setVisible (shadowTarget->isVisible());
}
} // namespace zandrel::gui
