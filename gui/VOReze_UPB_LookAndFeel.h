#pragma once

#include "gui/UPB_StyleSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The look of the patch browser and of the editor's in-window dialogs, painted from a
    UPB_StyleSheet. Subclasses (the header look, the editor's alert look) hand in their own
    style sheet or override one painter; everything else is shared.

    Message thread only.
*/
class VOReze_UPB_LookAndFeel : public juce::LookAndFeel_V4
{
public:
    VOReze_UPB_LookAndFeel();
    explicit VOReze_UPB_LookAndFeel (std::unique_ptr<UPB_StyleSheet> sheet);
    ~VOReze_UPB_LookAndFeel() override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    /** One line, centred, in the button font made as small as the label needs to fit whole. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                          double progress, const juce::String& textToShow) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override { }
    /** A caret that blinks only in the focused box. */
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;

    /** "Oswald" and "Sintony" are the faces compiled into the plug-in. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    virtual void drawMidiNoteSlider (juce::Graphics&, juce::Slider*);
    virtual void drawZD_Alert (juce::Graphics&, juce::Rectangle<int> bounds, juce::String title, juce::String message);
    virtual void drawZD_Notification (juce::Graphics&, juce::Rectangle<int> bounds, juce::String title, juce::String message);
    virtual void initColours();

    void drawListboxRow (int rowNumber, juce::Graphics&, int width, int height, juce::String text, bool isSelected);
    void drawPatchListboxRow (int rowNumber, juce::Graphics&, int width, int height, int textWidth,
                              juce::String text, bool isSelected);

    UPB_StyleSheet& getStyleSheet() const noexcept { return *styleSheet; }

    /** The logo drawn in alert and notification boxes (the compiled-in maker's logo). */
    static juce::Image getLogoImage();

    // Geometry and colour rules, kept apart from painting so they can be checked directly.
    /** The box an alert occupies inside the given bounds at the given font multiplier. */
    static juce::Rectangle<int> alertBoxFor (juce::Rectangle<int> bounds, float multiplier);
    /** The thumb rectangle of a scroll bar; every thumb is laid out as a vertical one. */
    static juce::Rectangle<float> scrollbarThumbFor (int x, int width, int thumbStart, int thumbSize);
    /** The colour an image button's overlay code stands for: red, green and blue mean
        white, light grey and accent; any other colour is used as it is. */
    static juce::Colour decodeOverlayColour (juce::Colour overlay, juce::Colour accent);
    /** Where a text button's label goes: inside the painted frame, with a small margin. */
    static juce::Rectangle<int> buttonTextArea (int width, int height);
    /** The font at most as tall as the given one in which the text fits the area whole. */
    static juce::Font fitButtonFont (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area);
    /** The background of a list row. */
    juce::Colour listRowColour (int rowNumber, bool isSelected) const;

    /** Where a notification box puts its logo and its message, and the message's lines. */
    struct NotificationLayout
    {
        juce::Rectangle<float> logo;
        juce::Rectangle<int> text;
        juce::Font font;
        juce::StringArray lines;
    };

    /** The message sits beside the logo, never over it, in the message font made only as
        small as it needs to be for every line to fit. */
    NotificationLayout layoutNotification (juce::Rectangle<int> bounds, const juce::String& message) const;

    /** Where an alert puts its message, and the message's lines. */
    struct AlertMessageLayout
    {
        juce::Rectangle<int> text;
        juce::Font font;
        juce::StringArray lines;
        bool cut = false; // lines were left over, and the last one shown ends in "..."
    };

    /** The message's lines are centred on the alert's message area and may spread above and
        below it, but never onto the title or the buttons: the font is made only as small as
        that needs, and lines still left over end in "...". */
    AlertMessageLayout layoutAlertMessage (juce::Rectangle<int> bounds, const juce::String& message) const;

    /** Whether the message fits an alert of these bounds whole at the alert's own text size:
        laid out, it is neither made smaller nor cut, and no line is wider than the message area. */
    bool alertMessageFitsWhole (juce::Rectangle<int> bounds, const juce::String& message) const;

    /** The text in lines no wider than the width, each broken after a space or a path
        separator, so that a folder name is never cut in two; a single word wider than the
        width keeps a line of its own. */
    static juce::StringArray wrapAtSeparators (const juce::Font& font, const juce::String& text, float width);

    class WindowProperties : public juce::FocusOutline::OutlineWindowProperties
    {
    public:
        juce::Rectangle<int> getOutlineBounds (juce::Component&) override;
        void drawOutline (juce::Graphics&, int width, int height) override;
    };

    class TextBarWindowProperties : public juce::FocusOutline::OutlineWindowProperties
    {
    public:
        juce::Rectangle<int> getOutlineBounds (juce::Component&) override;
        void drawOutline (juce::Graphics&, int width, int height) override;
    };

    std::unique_ptr<UPB_StyleSheet> styleSheet;
    float listRowTextInset = 0.015f;
    float textButtonFontProportion = 0.8f;

private:
    void installStyleSheetCallback();

    /** layoutAlertMessage, in the alert's own text size alone unless `mayShrink`. */
    AlertMessageLayout layoutAlertMessage (juce::Rectangle<int> bounds, const juce::String& message, bool mayShrink) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_UPB_LookAndFeel)
};
