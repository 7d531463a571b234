/*
 * Gives the settings dialog its look. The constructor fills the colour table from the two colour
 * members, and the font getters hand out Oswald for buttons, labels and combo boxes and Sintony
 * for menus. The two draw methods paint gradient buttons and menu items, reading that table back
 * through findColour. So a colour set in the constructor is the one the drawing code later finds,
 * and changing it there changes the painting without touching the draw methods.
 */
#include "gui/DialogLF.h"

namespace zandrel::gui
{
DialogLF::DialogLF()
{
    setColour (juce::ComboBox::backgroundColourId, backgroundColour);
    setColour (juce::ListBox::backgroundColourId, backgroundColour);
    setColour (juce::ComboBox::buttonColourId, backgroundColour);
    // Menus and text buttons sit slightly lighter than the dialog's background, and a highlighted
    // menu row is much lighter.
    setColour (juce::PopupMenu::backgroundColourId, backgroundColour.brighter (0.03f));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, backgroundColour.brighter (0.3f));
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::TextButton::buttonColourId, backgroundColour.brighter (0.03f));
    setColour (juce::ScrollBar::thumbColourId, accentColour);
}

juce::Font DialogLF::getOswaldFont() const
{
    return juce::Font ("Oswald", 24.0f, juce::Font::plain);
}

juce::Font DialogLF::getTextButtonFont (juce::TextButton&, int) { return getOswaldFont(); }
juce::Font DialogLF::getLabelFont (juce::Label&) { return getOswaldFont(); }
// The combo box text fills the box's full height, unlike the fixed 24-point Oswald of buttons and
// labels.
juce::Font DialogLF::getComboBoxFont (juce::ComboBox& box) { return getOswaldFont().withHeight ((float) box.getHeight()); }

juce::Component* DialogLF::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // An explicit parent in the options always wins; with no target either, the null return leaves
    // the menu as a window of its own.
    if (auto* parent = options.getParentComponent())
        return parent;

    auto* target = options.getTargetComponent();

    if (target == nullptr)
        return nullptr;

    // A window of the framework's keeps no children but its own: the menu goes into its content.
    auto* top = target->getTopLevelComponent();

    // The content component is used only when the window has one; otherwise the top-level
    // component itself is returned.
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (top); window != nullptr && window->getContentComponent() != nullptr)
        return window->getContentComponent();

    return top;
}

juce::Font DialogLF::getPopupMenuFont()
{
    juce::Font font;
    font.setTypefaceName ("Sintony");
    return font;
}

void DialogLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& c, bool highlighted, bool down)
{
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight());

    // Pressed is darkest and hovered is a flat brightness of 0.3. At rest the fill is a vertical
    // gradient from brightness 0.22 at the top to 40 percent darker at the bottom edge.
    if (down)
        g.setColour (c.withBrightness (0.1f));
    else if (highlighted)
        g.setColour (c.withBrightness (0.3f));
    else
        g.setGradientFill (juce::ColourGradient::vertical (c.withBrightness (0.22f), 0.0f, c.darker (0.4f), bounds.getBottom()));

    g.fillRoundedRectangle (bounds, 3.0f);
    // The outline takes the combo box outline colour, so buttons and combo boxes share one border.
    g.setColour (findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds, 3.0f, 1.0f);
}

void DialogLF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Two one-pixel lines, dark over light, straddle the middle and are inset 5 pixels at each
        // side: for a 10-pixel row they land on rows 4 and 5.
        r.removeFromTop (area.getHeight() / 2 - 1);
        g.setColour (juce::Colour (0x33000000));
        g.fillRect (r.removeFromTop (1));
        g.setColour (juce::Colour (0x66ffffff));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    const auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour);
    }

    // The fade is applied after the colour is set, so the text, tick and arrow of a disabled item
    // all draw faded.
    if (! isActive)
        g.setOpacity (0.3f);

    auto font = getPopupMenuFont();
    // The font shrinks to fit rows shorter than 1.3 times its height: a 26-pixel row caps it at
    // 20.
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // A left square of side s is kept for the icon or tick, inset by e on each side. For a 24 by
    // 200 row, e is 9, which leaves a 6 by 6 mark, and the text starts 24 pixels in.
    const auto s = juce::jmin (r.getWidth(), r.getHeight());
    const auto e = (int) ((float) r.getHeight() / 2.5f);
    const juce::Rectangle<float> iconArea ((float) (r.getX() + e), (float) (r.getY() + e), (float) juce::jmax (s - 2 * e, 0), (float) juce::jmax (r.getHeight() - 2 * e, 0));

    if (icon != nullptr)
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    else if (isTicked)
    {
        // The saved state brings the text colour back after the accent-coloured tick.
        juce::Graphics::ScopedSaveState state (g);
        g.setColour (accentColour);
        g.fillEllipse (iconArea);
    }

    auto remainingWidth = r.getWidth() - s;

    if (hasSubMenu)
    {
        // The arrow is 0.6 of the menu font's ascent tall and 0.6 of that wide, sits at the right
        // edge, and takes its width from the text's room.
        const auto a = 0.6f * getPopupMenuFont().getAscent();
        const auto aw = juce::jmin (remainingWidth, (int) a);
        const auto ax = (float) (r.getRight() - aw);
        const auto cy = (float) (r.getY() + r.getHeight() / 2);
        juce::Path arrow;
        arrow.addTriangle (ax, cy - a / 2.0f, ax, cy + a / 2.0f, ax + 0.6f * a, cy);
        g.fillPath (arrow);
        remainingWidth -= aw;
    }

    g.setColour (textColour);
    // The text area keeps 3 pixels clear of the arrow or the right edge.
    const juce::Rectangle<int> textArea (r.getX() + s, r.getY(), juce::jmax (remainingWidth - 3, 0), r.getHeight());
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        // The shortcut shares the text's area but is right-justified, in a font 75 percent as tall
        // and slightly narrowed.
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}
} // namespace zandrel::gui
