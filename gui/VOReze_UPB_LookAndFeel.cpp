/*
 * A look-and-feel whose colours and fonts come from the style sheet it owns. The sheet's onChange
 * reapplies the colour table, and its getters are read again at each paint. Static helpers compute
 * geometry for the painters: the alert box, scrollbar thumb, button text area, fitted button font
 * and separator-aware wrapping. The alert and notification layout functions return a font, lines
 * and text rectangle, which the draw functions paint and alertMessageFitsWhole inspects. Text
 * editors that are TextBars, components named "textbar" and ImageButton overlay colours each get
 * special handling.
 */
#include "gui/VOReze_UPB_LookAndFeel.h"

#include "gui/FocusCaret.h"
#include "gui/Logos.h"
#include "gui/TextBar.h"
#include "gui/Vellix_EmbeddedFontsLookAndFeel.h"

#include <algorithm>

namespace
{
// Angles are measured clockwise from twelve o'clock: the knob sweep runs from -135 to +135
// degrees.
constexpr float sweepStartDegrees = -135.0f;
constexpr float sweepDegrees = 270.0f;

juce::Point<float> pointOnEllipse (juce::Point<float> centre, float rx, float ry, float degrees)
{
    const auto radians = juce::degreesToRadians (degrees);
    // Screen y grows downward, so 0 degrees is (cx, cy - ry) at the top and 90 degrees is (cx +
    // rx, cy).
    return { centre.x + rx * std::sin (radians), centre.y - ry * std::cos (radians) };
}
} // namespace

VOReze_UPB_LookAndFeel::VOReze_UPB_LookAndFeel()
    : VOReze_UPB_LookAndFeel (std::make_unique<UPB_StyleSheet>())
{
}

VOReze_UPB_LookAndFeel::VOReze_UPB_LookAndFeel (std::unique_ptr<UPB_StyleSheet> sheet)
    : styleSheet (sheet != nullptr ? std::move (sheet) : std::make_unique<UPB_StyleSheet>())
{
    installStyleSheetCallback();
    initColours();
}

VOReze_UPB_LookAndFeel::~VOReze_UPB_LookAndFeel()
{
    // Destroys the sheet, along with the onChange callback that captures this, before any other
    // member.
    styleSheet.reset();
}

void VOReze_UPB_LookAndFeel::installStyleSheetCallback()
{
    // Through the virtual slot, so a subclass's own colour set-up runs again too.
    styleSheet->onChange = [this]
    { initColours(); };
}

void VOReze_UPB_LookAndFeel::initColours()
{
    // Colours are copied into the table here; a later change to the sheet reaches widgets only
    // after onChange runs this again.
    const auto& sheet = *styleSheet;
    const auto text = sheet.getTextColour();
    const auto accent = sheet.getMainAccentColour();
    const auto dark = sheet.getDarkBackgroundColour();
    const auto background = sheet.getBackgroundColour();
    const auto clearWhite = juce::Colour (0x00ffffff);

    setColour (juce::ListBox::textColourId, text);
    setColour (juce::ListBox::outlineColourId, accent);
    // Zero alpha lets whatever lies behind the list show through.
    setColour (juce::ListBox::backgroundColourId, clearWhite);
    setColour (juce::Label::textColourId, text);
    setColour (juce::TextButton::textColourOnId, text);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::buttonColourId, dark);
    setColour (juce::ScrollBar::thumbColourId, accent);
    setColour (juce::ScrollBar::backgroundColourId, dark);
    setColour (juce::ResizableWindow::backgroundColourId, dark);
    // Text editors sit a step brighter than the dark background, and menu highlights and directory
    // highlights a larger step.
    setColour (juce::TextEditor::backgroundColourId, dark.brighter (0.4f));
    setColour (juce::TextEditor::textColourId, text);
    setColour (juce::PopupMenu::backgroundColourId, dark);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, dark.brighter (0.75f));
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedTextColourId, text);
    setColour (juce::PopupMenu::headerTextColourId, text);
    setColour (juce::Slider::textBoxOutlineColourId, clearWhite);
    setColour (juce::ProgressBar::backgroundColourId, background);
    setColour (juce::ProgressBar::foregroundColourId, accent);
    setColour (juce::CaretComponent::caretColourId, accent);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, dark.brighter (0.75f));
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, text);
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, text);
}

//==============================================================================
juce::Rectangle<int> VOReze_UPB_LookAndFeel::alertBoxFor (juce::Rectangle<int> bounds, float multiplier)
{
    // The box is half the bounds in each direction, scaled by the multiplier and centred. For
    // example, 800 by 600 at 1.0 gives 400 by 300 at (200, 150), and at 1.5 gives 600 by 450 at
    // (100, 75).
    const auto boxW = (int) ((float) bounds.getWidth() * 0.5f * multiplier);
    const auto boxH = (int) ((float) bounds.getHeight() * 0.5f * multiplier);
    return { bounds.getX() + (bounds.getWidth() - boxW) / 2,
             bounds.getY() + (bounds.getHeight() - boxH) / 2,
             boxW,
             boxH };
}

juce::Rectangle<float> VOReze_UPB_LookAndFeel::scrollbarThumbFor (int x, int width, int thumbStart, int thumbSize)
{
    // The thumb is inset 1 pixel on each side, and sizes below 2 clamp to zero. For example, x 0,
    // width 10, start 20 and size 50 give (1, 21, 8, 48).
    return { (float) (x + 1), (float) (thumbStart + 1),
             (float) (juce::jmax (width, 2) - 2), (float) (juce::jmax (thumbSize, 2) - 2) };
}

juce::Colour VOReze_UPB_LookAndFeel::decodeOverlayColour (juce::Colour overlay, juce::Colour accent)
{
    // Only three exact ARGB values are replaced: two by fixed shades of white and one by the
    // accent. Any other overlay, alpha included, passes through unchanged.
    switch (overlay.getARGB())
    {
        case 0xffff0000:
            return juce::Colour (0xffffffff);
        case 0xff008000:
            return juce::Colour (0xffffffff).darker (0.25f);
        case 0xff0000ff:
            return accent;
        default:
            return overlay;
    }
}

juce::Colour VOReze_UPB_LookAndFeel::listRowColour (int rowNumber, bool isSelected) const
{
    // Rows alternate between the background colour (even) and the dark background (odd); a
    // selected row is the same base brightened.
    const auto base = rowNumber % 2 == 0 ? styleSheet->getBackgroundColour()
                                         : styleSheet->getDarkBackgroundColour();
    return isSelected ? base.brighter (0.75f) : base;
}

juce::Image VOReze_UPB_LookAndFeel::getLogoImage()
{
    return Logos::getLogo();
}

//==============================================================================
void VOReze_UPB_LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int x, int,
                                            int width, int, bool, int thumbStartPosition, int thumbSize,
                                            bool isMouseOver, bool)
{
    auto colour = scrollBar.findColour (juce::ScrollBar::thumbColourId);

    // The thumb brightens under the mouse; the scrollbar's track is not painted here.
    if (isMouseOver)
        colour = colour.brighter (0.25f);

    g.setColour (colour);
    g.fillRoundedRectangle (scrollbarThumbFor (x, width, thumbStartPosition, thumbSize), 8.0f);
}

juce::Rectangle<int> VOReze_UPB_LookAndFeel::WindowProperties::getOutlineBounds (juce::Component& c)
{
    // Both outline kinds take the focused component's screen bounds as their area.
    return c.getScreenBounds();
}

void VOReze_UPB_LookAndFeel::WindowProperties::drawOutline (juce::Graphics& g, int width, int)
{
    g.setColour (juce::Colours::white);
    // The plain focus outline is only a white line along the top edge, 5 pixels thick.
    g.drawLine (0.0f, 0.0f, (float) width, 0.0f, 5.0f);
}

juce::Rectangle<int> VOReze_UPB_LookAndFeel::TextBarWindowProperties::getOutlineBounds (juce::Component& c)
{
    return c.getScreenBounds();
}

void VOReze_UPB_LookAndFeel::TextBarWindowProperties::drawOutline (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (0xffffffff).darker (0.25f));
    // A rounded frame 3 pixels inside the edge; sizes under 6 clamp to zero.
    g.drawRoundedRectangle (3.0f, 3.0f, (float) juce::jmax (width - 6, 0), (float) juce::jmax (height - 6, 0), 8.0f, 3.0f);
}

std::unique_ptr<juce::FocusOutline> VOReze_UPB_LookAndFeel::createFocusOutlineForComponent (juce::Component& c)
{
    // Chosen by component name: only a component named "textbar" gets the rounded frame, and every
    // other one gets the top line.
    if (c.getName() == "textbar")
        return std::make_unique<juce::FocusOutline> (std::make_unique<TextBarWindowProperties>());

    return std::make_unique<juce::FocusOutline> (std::make_unique<WindowProperties>());
}

void VOReze_UPB_LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                   bool isHighlighted, bool isDown)
{
    const auto background = styleSheet->getBackgroundColour();
    const auto innerW = juce::jmax (button.getWidth() - 4, 0);
    const auto innerH = juce::jmax (button.getHeight() - 4, 0);

    // Pressed is darkest, hover is lighter, and idle is a vertical gradient over the inner
    // rectangle.
    if (isDown)
        g.setColour (background.withBrightness (0.1f));
    else if (isHighlighted)
        g.setColour (background.withBrightness (0.3f));
    else
        g.setGradientFill (juce::ColourGradient (background.withBrightness (0.22f), 2.0f, 0.0f,
                                                 background.darker (0.4f), 2.0f, (float) innerH + 2.0f, false));

    g.fillRoundedRectangle (2.0f, 2.0f, (float) innerW, (float) innerH, 8.0f);

    g.setColour (styleSheet->getMainAccentColour());
    // The accent frame sits 2 pixels inside the filled area, so 4 pixels from the edge.
    g.drawRoundedRectangle (4.0f, 4.0f, (float) juce::jmax (innerW - 4, 0), (float) juce::jmax (innerH - 4, 0), 8.0f, 2.0f);
}

juce::Font VOReze_UPB_LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The height follows the button height times the proportion and the shared multiplier, and
    // replaces the Oswald base height.
    return UPB_StyleSheet::getOswaldFont().withHeight ((float) buttonHeight * textButtonFontProportion
                                                       * UPB_StyleSheet::fontSizeMultiplier);
}

juce::Rectangle<int> VOReze_UPB_LookAndFeel::buttonTextArea (int width, int height)
{
    // The frame is painted 2 pixels in; the label keeps clear of its rounded corners.
    const auto inset = juce::jmax (4, juce::roundToInt (0.15f * (float) juce::jmin (width, height)));
    return juce::Rectangle<int> (width, height).reduced (inset, 4);
}

juce::Font VOReze_UPB_LookAndFeel::fitButtonFont (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area)
{
    // Starts no taller than the area and never below 1 pixel.
    auto fitted = font.withHeight (juce::jmax (1.0f, juce::jmin (font.getHeight(), (float) area.getHeight())));
    const auto available = (float) area.getWidth();

    // Widths follow the height nearly in proportion; a few smaller steps absorb hinting.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto width = fitted.getStringWidthFloat (text);

        if (width <= available || fitted.getHeight() <= 1.0f)
            break;

        // Each step scales the height by the ratio of the available width to the measured width,
        // with 2% spare. For example, height 20, width 120 and 100 available give 16.33. After
        // eight steps the font is returned even if still too wide.
        fitted = fitted.withHeight (juce::jmax (1.0f, fitted.getHeight() * juce::jmax (0.0f, available) / width * 0.98f));
    }

    return fitted;
}

void VOReze_UPB_LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto area = buttonTextArea (button.getWidth(), button.getHeight());

    // A button too small for any text area draws no label.
    if (area.isEmpty())
        return;

    const auto text = button.getButtonText();
    g.setFont (fitButtonFont (getTextButtonFont (button, button.getHeight()), text, area));
    // Disabled buttons draw their label at half alpha.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawText (text, area, juce::Justification::centred, false);
}

void VOReze_UPB_LookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                              double progress, const juce::String& textToShow)
{
    // A square bar is left to the base look.
    if (width == height)
    {
        juce::LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, textToShow);
        return;
    }

    const auto w = (float) bar.getWidth();
    const auto h = (float) bar.getHeight();
    // A corner radius of half the height gives the bar round ends.
    const auto corner = 0.5f * h;
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    g.setColour (foreground);
    g.drawRoundedRectangle (2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f), corner, 2.0f);

    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (0.0f, 0.0f, w, h, corner);
        // Clipping to the pill shape keeps the progress fill inside the rounded ends at every
        // width.
        g.reduceClipRegion (clip);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) progress * w, h, corner);
    }

    if (textToShow.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        // The text is 60% of the bar height, in the sheet's custom font.
        g.setFont (styleSheet->getCustomFont().withHeight (0.6f * (float) height));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

juce::CaretComponent* VOReze_UPB_LookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    // A new caret is allocated on each call, so the caller owns it.
    return new FocusCaret (keyFocusOwner);
}

void VOReze_UPB_LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    auto* textBar = dynamic_cast<TextBar*> (&editor);

    // Editors that are not TextBars keep the base background.
    if (textBar == nullptr)
    {
        juce::LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
        return;
    }

    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 8.0f);

    if (textBar->showPlaceholder)
    {
        const auto w = editor.getWidth();
        const auto h = editor.getHeight();
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.setFont (editor.getFont());
        // The placeholder is inset 5 pixels. Sides under 11 clamp to zero, and the text is drawn
        // at half alpha with the editor's own font and justification.
        g.drawText (textBar->placeholderText,
                    juce::Rectangle<int> (5, 5, w < 11 ? 0 : w - 10, h < 11 ? 0 : h - 10),
                    editor.getJustificationType(), true);
    }
}

juce::Font VOReze_UPB_LookAndFeel::getPopupMenuFont()
{
    return styleSheet->getCustomFont();
}

juce::Font VOReze_UPB_LookAndFeel::getLabelFont (juce::Label&)
{
    return styleSheet->getCustomFont();
}

void VOReze_UPB_LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                               float sliderPos, float, float, juce::Slider& slider)
{
    const auto background = styleSheet->getBackgroundColour();
    const juce::Point<float> centre ((float) x + 0.5f * (float) width, (float) y + 0.5f * (float) height);
    // Integer halves come first: a width of 100 gives rx = 38, and knobs 24 pixels or smaller get
    // no arc.
    const auto rx = (float) (width / 2 - 12);
    const auto ry = (float) (height / 2 - 12);
    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    auto arc = [&] (float toDegrees)
    {
        juce::Path path;
        path.startNewSubPath (pointOnEllipse (centre, rx, ry, sweepStartDegrees));

        if (rx > 0.0f && ry > 0.0f)
            path.addCentredArc (centre.x, centre.y, rx, ry, 0.0f,
                                juce::degreesToRadians (sweepStartDegrees), juce::degreesToRadians (toDegrees), false);

        return path;
    };

    g.setColour (background.withBrightness (0.28f));
    // The full 270-degree track is drawn first, then the accent arc to the value. For example,
    // sliderPos 0.5 ends the accent arc at 0 degrees, the top.
    g.strokePath (arc (sweepStartDegrees + sweepDegrees), stroke);

    g.setColour (styleSheet->getMainAccentColour());
    g.strokePath (arc (sweepStartDegrees + sweepDegrees * sliderPos), stroke);

    // The discs use the slider's own size at fixed offsets, not the x, y, width and height passed
    // in.
    const juce::Rectangle<float> outer (20.0f, 20.0f, (float) juce::jmax (slider.getWidth() - 40, 0),
                                        (float) juce::jmax (slider.getHeight() - 40, 0));
    g.setColour (background.withBrightness (0.18f));
    g.fillEllipse (outer);
    g.setColour (juce::Colours::black);
    g.drawEllipse (outer, 2.0f);

    // The inner disc is 15 pixels further in on each side, with its own top-to-bottom gradient.
    const juce::Rectangle<float> inner (35.0f, 35.0f, juce::jmax (outer.getWidth() - 30.0f, 0.0f),
                                        juce::jmax (outer.getHeight() - 30.0f, 0.0f));
    g.setGradientFill (juce::ColourGradient (background.withBrightness (0.28f), 35.0f, 35.0f,
                                             background.withBrightness (0.22f), 35.0f, 35.0f + inner.getHeight(), false));
    g.fillEllipse (inner);
    g.setColour (juce::Colours::black);
    g.drawEllipse (inner, 2.0f);

    const auto distance = 0.5f * (float) width - 27.5f;
    const auto angle = juce::degreesToRadians (-45.0f - sweepDegrees * sliderPos);
    // With -45 minus 270 times pos and these sin and cos signs, pos 0 lands lower-left, pos 0.5
    // straight up (angle -180), and pos 1 lower-right, matching the arc.
    const juce::Point<float> pointer (centre.x + distance * std::sin (angle), centre.y + distance * std::cos (angle));
    g.setColour (styleSheet->getMainAccentColour());
    g.fillEllipse (pointer.x - 4.0f, pointer.y - 4.0f, 8.0f, 8.0f);
}

void VOReze_UPB_LookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY,
                                              int imageW, int imageH, const juce::Colour& overlayColour,
                                              float imageOpacity, juce::ImageButton& button)
{
    const auto decoded = decodeOverlayColour (overlayColour, styleSheet->getMainAccentColour());
    // The base class draws the image with the replaced overlay colour.
    juce::LookAndFeel_V4::drawImageButton (g, image, imageX, imageY, imageW, imageH, decoded, imageOpacity, button);
}

juce::Typeface::Ptr VOReze_UPB_LookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Embedded typefaces take precedence; any font without one falls back to the base lookup.
    if (auto embedded = Vellix_EmbeddedFontsLookAndFeel::typefaceFor (font))
        return embedded;

    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

//==============================================================================
void VOReze_UPB_LookAndFeel::drawMidiNoteSlider (juce::Graphics& g, juce::Slider* slider)
{
    // A null slider draws nothing.
    if (slider == nullptr)
        return;

    const auto background = styleSheet->getBackgroundColour();
    const auto w = slider->getWidth();
    const auto h = slider->getHeight();
    const auto innerW = juce::jmax (w - 4, 0);
    const auto innerH = juce::jmax (h - 4, 0);

    g.setGradientFill (juce::ColourGradient (background.withBrightness (0.22f), 2.0f, 0.0f,
                                             background.darker (0.4f), 2.0f, (float) innerH + 2.0f, false));
    // The same idle gradient as buttons, filled square-cornered, with the accent frame drawn
    // rounded over it.
    g.fillRect (2, 2, innerW, innerH);

    g.setColour (styleSheet->getMainAccentColour());
    g.drawRoundedRectangle (4.0f, 4.0f, (float) juce::jmax (innerW - 4, 0), (float) juce::jmax (innerH - 4, 0), 8.0f, 2.0f);

    g.setColour (juce::Colours::white);
    g.setFont (UPB_StyleSheet::getOswaldFont());
    // The value text gets the middle half of the width, so a 120-pixel slider draws it from x 30
    // over 60 pixels.
    g.drawText (slider->getTextFromValue (slider->getValue()),
                juce::Rectangle<float> (0.25f * (float) w, 0.0f, 0.5f * (float) w, (float) h),
                juce::Justification::centred, true);
}

void VOReze_UPB_LookAndFeel::drawZD_Alert (juce::Graphics& g, juce::Rectangle<int> bounds, juce::String title, juce::String message)
{
    // Uses the same box as layoutAlertMessage, so the painted frame and the laid-out message line
    // up.
    const auto box = alertBoxFor (bounds, UPB_StyleSheet::fontSizeMultiplier);
    const auto x0 = box.getX();
    const auto y0 = box.getY();
    const auto boxW = (float) box.getWidth();
    const auto boxH = (float) box.getHeight();

    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (box);

    const auto logo = getLogoImage();

    if (logo.isValid())
        g.drawImage (logo, juce::Rectangle<float> ((float) x0 + 15.0f, (float) y0 + 15.0f, 0.625f * boxH, 0.25f * boxH),
                     juce::RectanglePlacement::stretchToFit);

    g.setColour (styleSheet->getMainAccentColour());
    g.drawRect (box, 2);

    g.setColour (juce::Colours::white);
    const auto oswald = UPB_StyleSheet::getOswaldFont();
    // The title is 1.35 times the Oswald height, on one line, in the middle half of the width,
    // starting 5% from the top.
    g.setFont (oswald.withHeight (1.35f * oswald.getHeight()));
    g.drawFittedText (title,
                      (int) ((float) x0 + 0.25f * boxW), (int) ((float) y0 + 0.05f * boxH),
                      (int) (0.5f * boxW), (int) (0.15f * boxH),
                      juce::Justification::centred, 1, 0.0f);

    const auto layout = layoutAlertMessage (bounds, message);
    g.setFont (layout.font);
    auto row = layout.text;

    // Each line gets a row of the rounded font height taken from the top of the laid-out
    // rectangle, and long lines are drawn with an ellipsis.
    for (const auto& line : layout.lines)
        g.drawText (line, row.removeFromTop (juce::roundToInt (layout.font.getHeight())), juce::Justification::centred, true);
}

VOReze_UPB_LookAndFeel::AlertMessageLayout VOReze_UPB_LookAndFeel::layoutAlertMessage (juce::Rectangle<int> bounds, const juce::String& message) const
{
    // The painter's form allows the font to shrink.
    return layoutAlertMessage (bounds, message, true);
}

VOReze_UPB_LookAndFeel::AlertMessageLayout VOReze_UPB_LookAndFeel::layoutAlertMessage (juce::Rectangle<int> bounds,
                                                                                       const juce::String& message,
                                                                                       bool mayShrink) const
{
    AlertMessageLayout layout;
    const auto box = alertBoxFor (bounds, UPB_StyleSheet::fontSizeMultiplier);
    const auto boxW = (float) box.getWidth();
    const auto boxH = (float) box.getHeight();
    // This area supplies the wrap width, the horizontal placement and the centre the text is
    // centred on; its vertical limits come from top and bottom.
    const juce::Rectangle<int> area ((int) ((float) box.getX() + 0.2f * boxW), (int) ((float) box.getY() + 0.3f * boxH),
                                     (int) (0.6f * boxW), (int) (0.35f * boxH));

    // Below the title, and above the alert's buttons with a gap of a twentieth of the box.
    const auto top = (int) ((float) box.getY() + 0.2f * boxH);
    // For a box 400 tall at y 0, the text may span 80 to 295.
    const auto bottom = juce::jmax (top, box.getY() + (int) (0.7375 * (double) box.getHeight()));

    const auto regular = styleSheet->getCustomFont();
    layout.font = regular.withHeight (1.35f * regular.getHeight());
    // A zero-height text rectangle is what the early exit returns, with no lines.
    layout.text = area.withHeight (0);

    // With no width or no vertical room, the layout has no lines and cut stays false.
    if (area.getWidth() <= 0 || bottom <= top)
        return layout;

    // A pixel is kept spare, as in the notification layout.
    const auto wrap = [&message, width = (float) area.getWidth() - 1.0f] (const juce::Font& font)
    {
        // Blank lines are kept: they part a question from the names it lists.
        juce::StringArray lines;

        for (const auto& paragraph : juce::StringArray::fromLines (message))
            if (paragraph.trim().isEmpty())
                lines.add ({});
            else
                lines.addArray (wrapAtSeparators (font, paragraph, width));

        return lines;
    };

    constexpr float smallest = 8.0f;

    for (;;)
    {
        layout.lines = wrap (layout.font);

        // The font shrinks by 10% per pass, never below 8 pixels: 39.15 becomes 35.2, then 31.7.
        // It stops once the lines fit at the rounded line height, or immediately when shrinking is
        // off.
        if (layout.lines.size() * juce::roundToInt (layout.font.getHeight()) <= bottom - top || layout.font.getHeight() <= smallest
            || ! mayShrink)
            break;

        layout.font = layout.font.withHeight (juce::jmax (smallest, 0.9f * layout.font.getHeight()));
    }

    const auto lineHeight = juce::roundToInt (layout.font.getHeight());
    // At least one line is always kept: 215 pixels of room at a 39-pixel line height gives 5.
    const auto fitting = juce::jmax (1, (bottom - top) / juce::jmax (1, lineHeight));

    if (layout.lines.size() > fitting)
    {
        layout.lines.removeRange (fitting, layout.lines.size());
        auto last = layout.lines[fitting - 1];

        // Characters are dropped until the line plus "..." fits; a line that can never fit ends as
        // "..." alone.
        while (last.isNotEmpty() && layout.font.getStringWidthFloat (last + "...") > (float) area.getWidth() - 1.0f)
            last = last.dropLastCharacters (1);

        layout.lines.set (fitting - 1, last.trimEnd() + "...");
        layout.cut = true;
    }

    const auto height = layout.lines.size() * lineHeight;
    // The text block is centred on the area's centre but clamped to stay within the top and bottom
    // limits; a block taller than that room starts at top.
    const auto y = juce::jlimit (top, juce::jmax (top, bottom - height), area.getCentreY() - height / 2);
    layout.text = { area.getX(), y, area.getWidth(), height };
    return layout;
}

bool VOReze_UPB_LookAndFeel::alertMessageFitsWhole (juce::Rectangle<int> bounds, const juce::String& message) const
{
    // Laid out at the alert's own text size only: a text that does not fit is cut there.
    const auto layout = layoutAlertMessage (bounds, message, false);

    if (layout.cut)
        return false;

    // A word wider than the area keeps a line of its own, and its end is not drawn.
    return std::all_of (layout.lines.begin(), layout.lines.end(), [&layout] (const juce::String& line)
                        { return layout.font.getStringWidthFloat (line) <= (float) layout.text.getWidth() - 1.0f; });
}

void VOReze_UPB_LookAndFeel::drawZD_Notification (juce::Graphics& g, juce::Rectangle<int> bounds, juce::String, juce::String message)
{
    // The frame is 20 pixels inside the bounds; bounds under 40 clamp to a zero-size frame at that
    // offset.
    const juce::Rectangle<int> inner (bounds.getX() + 20, bounds.getY() + 20,
                                      juce::jmax (bounds.getWidth(), 40) - 40, juce::jmax (bounds.getHeight(), 40) - 40);

    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (inner);
    g.setColour (styleSheet->getMainAccentColour());
    g.drawRect (inner, 2);

    const auto layout = layoutNotification (bounds, message);
    const auto logo = getLogoImage();

    if (logo.isValid())
        g.drawImage (logo, layout.logo, juce::RectanglePlacement::stretchToFit);

    // Only the logo is drawn when no text fits.
    if (layout.lines.isEmpty() || layout.text.isEmpty())
        return;

    g.setColour (juce::Colours::white);
    g.setFont (layout.font);
    // A minimum horizontal scale of 1 means lines are never squeezed, and the line limit is the
    // wrapped count.
    g.drawFittedText (layout.lines.joinIntoString ("\n"), layout.text, juce::Justification::centred, layout.lines.size(), 1.0f);
}

VOReze_UPB_LookAndFeel::NotificationLayout VOReze_UPB_LookAndFeel::layoutNotification (juce::Rectangle<int> bounds, const juce::String& message) const
{
    NotificationLayout layout;
    const auto innerHeight = (float) (juce::jmax (bounds.getHeight(), 40) - 40);
    // For bounds 240 tall the inner height is 200, so the logo is 75 by 30 at 35 pixels in.
    layout.logo = { (float) bounds.getX() + 35.0f, (float) bounds.getY() + 35.0f, 0.375f * innerHeight, 0.15f * innerHeight };

    // Beside the logo, with a gap of half its height.
    const auto left = juce::roundToInt (std::ceil (layout.logo.getRight() + 0.5f * layout.logo.getHeight()));
    const auto right = bounds.getRight() - 40;
    const auto top = bounds.getY() + 40, bottom = bounds.getBottom() - 40;
    // 40-pixel margins on the right, top and bottom; negative sizes clamp to zero and lead to the
    // early return.
    layout.text = { left, top, juce::jmax (0, right - left), juce::jmax (0, bottom - top) };

    const auto regular = styleSheet->getCustomFont();
    layout.font = regular.withHeight (1.35f * regular.getHeight());

    if (layout.text.isEmpty())
        return layout;

    // Smaller in steps until the lines fit the height, but never below a readable size.
    constexpr float smallest = 8.0f;

    for (;;)
    {
        // A pixel to spare: the painter wraps again any line that reaches the edge.
        layout.lines = wrapAtSeparators (layout.font, message, (float) layout.text.getWidth() - 1.0f);

        // Unlike the alert, fitting is checked with the unrounded font height.
        if ((float) layout.lines.size() * layout.font.getHeight() <= (float) layout.text.getHeight()
            || layout.font.getHeight() <= smallest)
            return layout;

        layout.font = layout.font.withHeight (juce::jmax (smallest, 0.9f * layout.font.getHeight()));
    }
}

// Splits the text into paragraphs, then each paragraph into pieces that end after whitespace or
// after a slash or backslash. Pieces are joined onto a line while its trimmed width fits;
// otherwise the line is emitted and the piece starts the next one.
juce::StringArray VOReze_UPB_LookAndFeel::wrapAtSeparators (const juce::Font& font, const juce::String& text, float width)
{
    juce::StringArray lines;

    for (const auto& paragraph : juce::StringArray::fromLines (text))
    {
        juce::String line;
        juce::String piece;

        const auto addPiece = [&]
        {
            if (piece.isEmpty())
                return;

            const auto longer = line + piece;

            // A piece always joins a blank line, so a word wider than the limit keeps a line of
            // its own rather than looping.
            if (line.trim().isEmpty() || font.getStringWidthFloat (longer.trimEnd()) <= width)
            {
                line = longer;
            }
            else
            {
                lines.add (line.trimEnd());
                // The new line drops the piece's leading whitespace.
                line = piece.trimStart();
            }

            piece.clear();
        };

        for (const auto c : paragraph)
        {
            const auto startsAWord = piece.isEmpty();
            piece += c;

            if (juce::CharacterFunctions::isWhitespace (c))
                addPiece();
            // A path's leading separator goes with the path, not alone at the end of a line.
            else if ((c == '/' || c == '\\') && ! startsAWord)
                addPiece();
        }

        addPiece();

        // Whitespace-only paragraphs add no line here; the alert's own wrapper adds blank lines
        // for them itself.
        if (line.trim().isNotEmpty())
            lines.add (line.trim());
    }

    return lines;
}

void VOReze_UPB_LookAndFeel::drawListboxRow (int rowNumber, juce::Graphics& g, int width, int height,
                                             juce::String text, bool isSelected)
{
    const auto fullW = juce::jmax (width + 2, 0);
    const auto fullH = juce::jmax (height + 2, 0);

    g.setColour (listRowColour (rowNumber, isSelected));
    // The fill reaches 1 pixel past each edge, so neighbouring rows leave no gap.
    g.fillRect (-1, -1, fullW, fullH);

    g.setColour (findColour (juce::ScrollBar::backgroundColourId));
    // The rightmost 2.5% of the row is painted in the scrollbar background colour.
    g.fillRect ((int) (0.975f * (float) fullW), -1, (int) (0.025f * (float) fullW), fullH);

    g.setColour (findColour (juce::ListBox::textColourId));
    g.setFont (styleSheet->getCustomFont());
    // The text starts a listRowTextInset fraction of the width in and is clipped with an ellipsis.
    g.drawText (text, (int) (listRowTextInset * (float) width), 0, (int) ((1.0f - listRowTextInset) * (float) width), height,
                juce::Justification::left, true);
}

void VOReze_UPB_LookAndFeel::drawPatchListboxRow (int rowNumber, juce::Graphics& g, int width, int height, int textWidth,
                                                  juce::String text, bool isSelected)
{
    const auto even = rowNumber % 2 == 0;
    const auto base = even ? styleSheet->getBackgroundColour() : styleSheet->getDarkBackgroundColour();
    // The gradient starts from white blended toward the row colour, 70% toward it on even rows and
    // 90% on odd rows, and runs diagonally to the plain row colour.
    const auto start = juce::Colours::white.interpolatedWith (base, even ? 0.7f : 0.9f);
    const auto fullW = juce::jmax (width + 2, 0);
    const auto fullH = juce::jmax (height + 2, 0);
    // The pill is 90% of the row height, starting 5% down, and ends where the right-hand strip
    // begins.
    const juce::Rectangle<float> pill (-1.0f, 0.05f * (float) fullH, 0.975f * (float) fullW, 0.9f * (float) fullH);

    g.setGradientFill (juce::ColourGradient (start, 0.0f, 0.0f, base, (float) width, (float) height, false));
    g.fillRoundedRectangle (pill, 8.0f);

    if (isSelected)
    {
        g.setColour (juce::Colours::white);
        // A selected row's pill is covered in solid white, and its text turns black below.
        g.fillRoundedRectangle (pill, 8.0f);
    }

    g.setColour (findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect ((int) (0.975f * (float) fullW), -1, (int) (0.025f * (float) fullW), fullH);

    g.setColour (isSelected ? juce::Colours::black : findColour (juce::ListBox::textColourId));
    g.setFont (styleSheet->getCustomFont());
    // The inset and width come from textWidth rather than the row width, while the height is the
    // row's own.
    g.drawText (text, (int) (listRowTextInset * (float) textWidth), 0, (int) ((1.0f - listRowTextInset) * (float) textWidth), height,
                juce::Justification::left, true);
}
