/*
 * Draws each button icon once with a painter lambda into a transparent ARGB image, with white as
 * the starting colour, and keeps it in the shared image cache under a hash of a fixed key. Later
 * calls with that key get the cached image back without drawing again. setImages hands one image
 * to all three button states with marker colours.
 */
#include "browser/BrowserIcons.h"

#include "gui/SharedImages.h"

namespace BrowserIcons
{
namespace
{
template <typename Draw>
juce::Image draw (int width, int height, const juce::String& cacheKey, Draw&& painter)
{
    // The 64-bit hash of the key identifies the image in the shared cache; each icon passes its
    // own key, so two icons of the same size never share an entry.
    const auto hash = cacheKey.hashCode64();

    if (auto cached = SharedImages::getFromHashCode (hash); cached.isValid())
        return cached;

    juce::Image image (juce::Image::ARGB, width, height, true);

    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        painter (g, image.getBounds().toFloat());
    }

    SharedImages::addImageToCache (image, hash);
    return image;
}
} // namespace

juce::Image sort()
{
    return draw (50, 50, "vellix-icon-sort", [] (juce::Graphics& g, juce::Rectangle<float> area)
                 {
                     const auto r = area.reduced (8.0f);

                     // Three bars, each a third of the area lower and 30% shorter than the one
                     // above: in the 34-pixel square starting at 8, widths are 34, 23.8 and 13.6,
                     // with tops at 11, about 22.3 and about 33.7.
                     for (int i = 0; i < 3; ++i)
                         g.fillRoundedRectangle (r.getX(), r.getY() + (float) i * r.getHeight() / 3.0f + 3.0f,
                                                 r.getWidth() * (1.0f - 0.3f * (float) i), 5.0f, 2.0f); });
}

juce::Image refresh()
{
    return draw (50, 50, "vellix-icon-refresh", [] (juce::Graphics& g, juce::Rectangle<float> area)
                 {
                     const auto c = area.getCentre();
                     juce::Path arc;
                     // An arc of radius 15 from 0.6 to two pi minus 0.3 radians, leaving a gap
                     // near the top where the arrow head goes.
                     arc.addCentredArc (c.x, c.y, 15.0f, 15.0f, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.3f, true);
                     g.strokePath (arc, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                     // The path's current position is the end of the arc, so the triangle sits on
                     // its tip.
                     const auto tip = arc.getCurrentPosition();
                     juce::Path head;
                     head.addTriangle (tip.x - 7.0f, tip.y - 4.0f, tip.x + 5.0f, tip.y - 7.0f, tip.x + 1.0f, tip.y + 6.0f);
                     g.fillPath (head); });
}

juce::Image folder()
{
    return draw (50, 40, "vellix-icon-folder", [] (juce::Graphics& g, juce::Rectangle<float> area)
                 {
                     const auto r = area.reduced (6.0f, 5.0f);
                     g.fillRoundedRectangle (r.getX(), r.getY(), r.getWidth() * 0.45f, 8.0f, 2.0f);
                     g.fillRoundedRectangle (r.withTrimmedTop (5.0f), 3.0f); });
}

juce::Image remove()
{
    return draw (50, 50, "vellix-icon-remove", [] (juce::Graphics& g, juce::Rectangle<float> area)
                 {
                     const auto r = area.reduced (12.0f, 8.0f);
                     g.fillRoundedRectangle (r.getX() - 3.0f, r.getY(), r.getWidth() + 6.0f, 4.0f, 1.5f);
                     g.fillRoundedRectangle (r.getCentreX() - 5.0f, r.getY() - 4.0f, 10.0f, 4.0f, 1.5f);
                     juce::Path bin;
                     bin.addRoundedRectangle (r.withTrimmedTop (7.0f), 3.0f);
                     g.strokePath (bin, juce::PathStrokeType (3.5f)); });
}

juce::Image exit()
{
    return draw (50, 50, "vellix-icon-exit", [] (juce::Graphics& g, juce::Rectangle<float> area)
                 {
                     const auto r = area.reduced (13.0f);
                     g.drawLine ({ r.getTopLeft(), r.getBottomRight() }, 5.0f);
                     g.drawLine ({ r.getTopRight(), r.getBottomLeft() }, 5.0f); });
}

juce::Image plus()
{
    return draw (50, 50, "vellix-icon-plus", [] (juce::Graphics& g, juce::Rectangle<float>)
                 {
                     g.fillRoundedRectangle (22.0f, 8.0f, 6.0f, 34.0f, 2.0f);
                     g.fillRoundedRectangle (8.0f, 22.0f, 34.0f, 6.0f, 2.0f); });
}

void setImages (juce::ImageButton& button, const juce::Image& image)
{
    button.setImages (false, true, true, image, 1.0f, juce::Colours::red, image, 1.0f, juce::Colours::green, image, 1.0f, juce::Colours::blue, 0.0f);
}
} // namespace BrowserIcons
