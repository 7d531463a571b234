/*
 * Tests the browser's look and feel and its style sheet: the colours it reports, its geometry
 * helpers, and what its draw methods put into blank ARGB images, checked pixel by pixel. Static
 * helpers such as the alert box, scrollbar thumb and button text area are tested on numbers
 * directly. Painting tests attach a VOReze_UPB_LookAndFeel to a JUCE component, draw through a
 * scoped Graphics, then detach the look. The font multiplier is a shared static on UPB_StyleSheet,
 * so tests change it only through ScopedMultiplier.
 */
#include "gui/TextBar.h"
#include "browser/VOReze_UPB_BottomBar.h"
#include "gui/VOReze_UPB_LookAndFeel.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
/** Restores the shared font multiplier whatever a test sets. */
struct ScopedMultiplier
{
    // Sets the shared multiplier at once. The destructor writes back old, which starts at 1.0f and
    // is never assigned, so each scope leaves the multiplier at 1.0 for what runs next.
    explicit ScopedMultiplier (float m) { UPB_StyleSheet::fontSizeMultiplier = m; }
    ~ScopedMultiplier() { UPB_StyleSheet::fontSizeMultiplier = old; }
    float old = 1.0f;
};

// The image starts cleared to transparent, so any pixel with nonzero alpha was put there by the
// painter under test.
juce::Image blank (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true);
}

// Overrides only the accent getter, so a green thumb proves painters read colours through the
// sheet's virtual getters.
struct GreenSheet : UPB_StyleSheet
{
    juce::Colour getMainAccentColour() const override { return juce::Colour (0xff00ff00); }
};
} // namespace

TEST (BrowserStyleSheet, FontsFollowTheSharedMultiplierAtEveryRequest)
{
    struct Case
    {
        float multiplier, regular, oswald;
    };

    // Expected heights are 29 and 39 times the multiplier; for example 1.5 gives 43.5 and 58.5.
    // The sheet is built after the multiplier is set, and its custom and header fonts follow the
    // regular font.
    for (const auto& c : { Case { 1.0f, 29.0f, 39.0f }, Case { 1.5f, 43.5f, 58.5f }, Case { 1.2f, 34.8f, 46.8f } })
    {
        ScopedMultiplier m (c.multiplier);
        const UPB_StyleSheet sheet;
        EXPECT_FLOAT_EQ (UPB_StyleSheet::getRegularFont().getHeight(), c.regular);
        EXPECT_FLOAT_EQ (UPB_StyleSheet::getOswaldFont().getHeight(), c.oswald);
        EXPECT_FLOAT_EQ (sheet.getCustomFont().getHeight(), c.regular);
        EXPECT_FLOAT_EQ (sheet.getHeaderFont().getHeight(), c.regular);
    }
}

TEST (BrowserLook, ColourIdsComeFromTheStyleSheetsGetters)
{
    const VOReze_UPB_LookAndFeel look;
    const juce::Colour accent (0xfffe5000), dark (0xff2b2b2b), background (0xff383838), white (0xffffffff);

    // Each id must come from the default sheet. The dark colour serves both buttons and window
    // backgrounds; the accent serves outline, thumb, progress fill and caret; the list background
    // is fully transparent.
    const std::pair<int, juce::Colour> expected[] = {
        { juce::ListBox::textColourId, white },
        { juce::ListBox::outlineColourId, accent },
        { juce::ListBox::backgroundColourId, juce::Colour (0x00ffffff) },
        { juce::TextButton::buttonColourId, dark },
        { juce::ScrollBar::thumbColourId, accent },
        { juce::ResizableWindow::backgroundColourId, dark },
        { juce::TextEditor::backgroundColourId, juce::Colour (0xff676767) },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff858585) },
        { juce::ProgressBar::backgroundColourId, background },
        { juce::ProgressBar::foregroundColourId, accent },
        { juce::CaretComponent::caretColourId, accent },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, juce::Colour (0xff858585) },
    };

    for (const auto& [id, colour] : expected)
        EXPECT_EQ (look.findColour (id), colour) << std::hex << id;

    // A subclassed sheet's getter reaches every painter, and a changed stored colour is
    // picked up once the owner announces it.
    VOReze_UPB_LookAndFeel green (std::make_unique<GreenSheet>());
    EXPECT_EQ (green.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xff00ff00));

    // Writing darkBackgroundColour alone leaves findColour on the old dark value. Only after
    // onChange is called does the look re-read the sheet, as the two checks on either side show.
    VOReze_UPB_LookAndFeel changing;
    changing.getStyleSheet().darkBackgroundColour = juce::Colour (0xff101010);
    EXPECT_EQ (changing.findColour (juce::ResizableWindow::backgroundColourId), dark);
    changing.getStyleSheet().onChange();
    EXPECT_EQ (changing.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xff101010));
}

TEST (BrowserLook, AlertBoxGeometry)
{
    struct Case
    {
        juce::Rectangle<int> bounds;
        float multiplier;
        juce::Rectangle<int> box;
    };

    // The box is half the bounds in each dimension times the multiplier, centred. For {10, 20,
    // 101, 51} the size truncates to 50 x 25 and the offsets to 25 and 13, giving (35, 33). Empty
    // bounds give an empty box.
    const Case cases[] = {
        { { 0, 0, 1000, 600 }, 1.0f, { 250, 150, 500, 300 } },
        { { 0, 0, 1000, 600 }, 1.5f, { 125, 75, 750, 450 } },
        { { 10, 20, 101, 51 }, 1.0f, { 35, 33, 50, 25 } },
        { { 0, 0, 0, 0 }, 1.0f, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VOReze_UPB_LookAndFeel::alertBoxFor (c.bounds, c.multiplier), c.box) << c.bounds.toString();
}

TEST (BrowserLook, AlertIsPaintedOnlyInsideItsBox)
{
    VOReze_UPB_LookAndFeel look;
    auto image = blank (400, 200);
    {
        juce::Graphics g (image);
        look.drawZD_Alert (g, image.getBounds(), "WARNING", "message");
    }
    // Box (100, 50, 200, 100): filled dark inside, accent frame on its edge, nothing outside.
    EXPECT_EQ (image.getPixelAt (110, 140), juce::Colour (0xff2b2b2b));
    // Columns 100 and 299 are the first and last inside the 200-wide box, so the frame lies on the
    // box's own edge pixels. Column 99 and row 40 fall outside the box and must stay transparent.
    EXPECT_EQ (image.getPixelAt (100, 100), juce::Colour (0xfffe5000));
    EXPECT_EQ (image.getPixelAt (299, 100), juce::Colour (0xfffe5000));
    EXPECT_EQ (image.getPixelAt (99, 100).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (200, 40).getAlpha(), 0);
}

// An alert's message keeps to the space between its title and its buttons: a short one sits
// on the message area in the full font, a long one is drawn smaller, and one too long for the
// smallest font loses its last lines to "...".
TEST (BrowserLook, AlertMessageStaysBetweenTheTitleAndTheButtons)
{
    VOReze_UPB_LookAndFeel look;
    // The full message font is 1.35 times the custom font's height. A layout whose font height
    // differs from this has been shrunk.
    const auto fullHeight = 1.35f * look.getStyleSheet().getCustomFont().getHeight();

    juce::String names, manyNames;

    // Forty long names fit at a reduced font; the 400 below overflow even the smallest font.
    // Together they give the shrunk case and the cut case.
    for (int i = 0; i < 40; ++i)
        names << "A patch with a long name " << i << ", ";

    for (int i = 0; i < 400; ++i)
        manyNames << "A patch with a long name " << i << ", ";

    const auto question = juce::String ("40 invalid patch(es) detected.\nWould you like to move these files to trash?\n\n");

    struct Case
    {
        juce::Rectangle<int> bounds;
        juce::String message;
        bool fullFont, cut;
    };

    const Case cases[] = {
        { { 0, 0, 1500, 700 }, "Invalid save location!", true, false },
        { { 0, 0, 1500, 700 }, question + names, false, false },
        { { 0, 0, 1185, 740 }, question + names, false, false },
        { { 0, 0, 600, 300 }, question + manyNames, false, true },
    };

    for (const auto& c : cases)
    {
        const auto box = VOReze_UPB_LookAndFeel::alertBoxFor (c.bounds, 1.0f);
        // The title takes the top fifth of the box, and the buttons start at 78.75 percent of its
        // height. For 1500 x 700 the box is (375, 175, 750, 350), so the text must lie within y
        // 245 to 450.
        const auto titleBottom = box.getY() + (int) (0.2 * box.getHeight());
        const auto buttonTop = box.getY() + (int) (0.7875 * box.getHeight());
        const auto layout = look.layoutAlertMessage (c.bounds, c.message);

        ASSERT_FALSE (layout.lines.isEmpty()) << c.message;
        EXPECT_GE (layout.text.getY(), titleBottom) << c.bounds.toString();
        EXPECT_LT (layout.text.getBottom(), buttonTop) << c.bounds.toString();
        // The text height must be exactly the line count times the rounded font height, so no
        // partial line is laid out.
        EXPECT_EQ (layout.text.getHeight(), layout.lines.size() * juce::roundToInt (layout.font.getHeight()));
        EXPECT_EQ (layout.font.getHeight() == fullHeight, c.fullFont) << layout.font.getHeight();
        EXPECT_EQ (layout.lines[layout.lines.size() - 1].endsWith ("..."), c.cut);
        // The message up to its first newline, or the whole message if it has none, must come out
        // whole as the first wrapped line.
        EXPECT_EQ (layout.lines[0], c.message.upToFirstOccurrenceOf ("\n", false, false)) << "the first line leads";

        for (const auto& line : layout.lines)
            EXPECT_LE (layout.font.getStringWidthFloat (line), (float) layout.text.getWidth()) << line;
    }

    // A short message sits where it always did: on the middle of the message area.
    const auto layout = look.layoutAlertMessage ({ 0, 0, 1500, 700 }, "Invalid save location!");
    // Box y 175, plus 0.3 of its 350 height (105), plus half the truncated 0.35 height (122 / 2 =
    // 61), puts the centre at 341, within a pixel.
    EXPECT_NEAR (layout.text.getCentreY(), 175 + (int) (0.3 * 350) + (int) (0.35 * 350) / 2, 1);
}

TEST (BrowserLook, ImageButtonOverlayCodes)
{
    const juce::Colour accent (0xfffe5000);
    // Pure red, green and blue act as codes for white, light grey and the accent. Colours one
    // channel step away from a code, and transparent black, come back unchanged.
    const std::pair<juce::Colour, juce::Colour> cases[] = {
        { juce::Colour (0xffff0000), juce::Colour (0xffffffff) },
        { juce::Colour (0xff008000), juce::Colour (0xffcccccc) },
        { juce::Colour (0xff0000ff), accent },
        { juce::Colour (0xfffe0000), juce::Colour (0xfffe0000) },
        { juce::Colour (0xff008001), juce::Colour (0xff008001) },
        { juce::Colour (0x00000000), juce::Colour (0x00000000) },
    };

    for (const auto& [given, shown] : cases)
        EXPECT_EQ (VOReze_UPB_LookAndFeel::decodeOverlayColour (given, accent), shown) << given.toDisplayString (true);

    // Painted: the icon's opaque pixels take the decoded colour.
    VOReze_UPB_LookAndFeel look;
    auto icon = blank (10, 10);
    icon.clear (icon.getBounds(), juce::Colours::black);
    juce::ImageButton button;
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 10, 10);
    auto target = blank (10, 10);
    {
        juce::Graphics g (target);
        // A blue overlay on a fully black, opaque icon must paint the accent, so drawImageButton
        // decodes by the same rule as decodeOverlayColour.
        look.drawImageButton (g, &icon, 0, 0, 10, 10, juce::Colour (0xff0000ff), 1.0f, button);
    }
    EXPECT_EQ (target.getPixelAt (5, 5), accent);
    // Detached before the end of scope, since JUCE expects no component to still use a LookAndFeel
    // when that look is destroyed.
    button.setLookAndFeel (nullptr);
}

TEST (BrowserLook, ListRowColours)
{
    const VOReze_UPB_LookAndFeel look;
    // Unselected rows alternate between the background and dark colours by row parity. Selected
    // rows alternate between two greys, with odd rows taking 0xff858585.
    EXPECT_EQ (look.listRowColour (0, false), juce::Colour (0xff383838));
    EXPECT_EQ (look.listRowColour (1, false), juce::Colour (0xff2b2b2b));
    EXPECT_EQ (look.listRowColour (2, true), juce::Colour (0xff8d8d8d));
    EXPECT_EQ (look.listRowColour (3, true), juce::Colour (0xff858585));

    VOReze_UPB_LookAndFeel painter;
    auto row = blank (200, 20);
    {
        juce::Graphics g (row);
        // Row 1 is painted selected. Most of the row takes the odd selected grey, while the
        // right-hand strip keeps the unselected dark colour.
        painter.drawListboxRow (1, g, 200, 20, {}, true);
    }
    EXPECT_EQ (row.getPixelAt (10, 10), juce::Colour (0xff858585));
    EXPECT_EQ (row.getPixelAt (198, 10), juce::Colour (0xff2b2b2b)); // right strip from x = 197
}

TEST (BrowserLook, ScrollbarThumb)
{
    // The results match a one-pixel inset per side with sizes clamped at zero. 0 and 10 become 1
    // and 8, and 20 and 1 become 21 and 0; likewise 5, 1, 0, 50 become 6, 0, 1, 48.
    EXPECT_EQ (VOReze_UPB_LookAndFeel::scrollbarThumbFor (0, 10, 20, 1), juce::Rectangle<float> (1, 21, 8, 0));
    EXPECT_EQ (VOReze_UPB_LookAndFeel::scrollbarThumbFor (5, 1, 0, 50), juce::Rectangle<float> (6, 1, 0, 48));

    VOReze_UPB_LookAndFeel look;
    juce::ScrollBar bar (true);
    bar.setLookAndFeel (&look);
    auto image = blank (20, 100);

    for (const auto& [over, colour] : { std::pair { false, juce::Colour (0xfffe5000) }, std::pair { true, juce::Colour (0xfffe7333) } })
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        // A vertical bar with its thumb starting at 10 and spanning 60. Point (10, 40) is inside
        // the thumb and takes the accent, or the lighter hover colour when the mouse is over it.
        // Point (10, 5) lies above the thumb.
        look.drawScrollbar (g, bar, 0, 0, 20, 100, true, 10, 60, over, false);
        EXPECT_EQ (image.getPixelAt (10, 40), colour);
        EXPECT_EQ (image.getPixelAt (10, 5).getAlpha(), 0); // no track
    }
    bar.setLookAndFeel (nullptr);
}

TEST (BrowserLook, WideProgressBarFillsItsShare)
{
    VOReze_UPB_LookAndFeel look;
    double progress = 0.5;
    juce::ProgressBar bar (progress);
    bar.setLookAndFeel (&look);
    bar.setBounds (0, 0, 300, 20);
    auto image = blank (300, 20);
    {
        juce::Graphics g (image);
        // Half of 300 is 150, so x 100 lies in the filled share and x 200 in the unfilled
        // background.
        look.drawProgressBar (g, bar, 300, 20, 0.5, {});
    }
    EXPECT_EQ (image.getPixelAt (100, 10), juce::Colour (0xfffe5000));
    EXPECT_EQ (image.getPixelAt (200, 10), juce::Colour (0xff383838));
    bar.setLookAndFeel (nullptr);
}

TEST (BrowserLook, RotaryPointerSweepsFromLowerLeftOverTheTop)
{
    struct Case
    {
        float position;
        juce::Point<int> pointer;
    };

    // 200 x 200 knob: pointer distance 72.5 from the centre (100, 100).
    const Case cases[] = { { 0.0f, { 49, 151 } }, { 0.5f, { 100, 28 } }, { 1.0f, { 151, 151 } } };

    // The pointer sits 72.5 from the centre. At position 0 it is about 51 px left of and below the
    // centre, at 0.5 it is straight above at 100 - 72, and at 1.0 it is mirrored to the right.
    for (const auto& c : cases)
    {
        VOReze_UPB_LookAndFeel look;
        juce::Slider slider;
        slider.setBounds (0, 0, 200, 200);
        auto image = blank (200, 200);
        {
            juce::Graphics g (image);
            look.drawRotarySlider (g, 0, 0, 200, 200, c.position, 0.0f, 1.0f, slider);
        }
        EXPECT_EQ (image.getPixelAt (c.pointer.x, c.pointer.y), juce::Colour (0xfffe5000)) << c.position;
    }
}

TEST (BrowserLook, TextBarPlaceholderShowsOnlyWhileEmpty)
{
    VOReze_UPB_LookAndFeel look;
    TextBar bar (false);
    bar.setLookAndFeel (&look);
    bar.placeholderText = "XXXXXXXX";
    bar.setJustification (juce::Justification::centredLeft);
    bar.setBounds (0, 0, 200, 40);

    // Only the background fill is drawn here, so pixels brighter than 0.6 can come only from the
    // placeholder text.
    auto countLightPixels = [&]
    {
        auto image = blank (200, 40);
        {
            juce::Graphics g (image);
            look.fillTextEditorBackground (g, 200, 40, bar);
        }
        int count = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                count += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
        return count;
    };

    EXPECT_TRUE (bar.showPlaceholder);
    EXPECT_GT (countLightPixels(), 0);

    // The editor reports text changes on the next turn of the message loop.
    bar.setText ("a", true);
    vellix::test::settle();
    EXPECT_FALSE (bar.showPlaceholder);
    EXPECT_EQ (countLightPixels(), 0);

    // Clearing the text brings the placeholder back, once the message loop has delivered the
    // change.
    bar.setText ({}, true);
    vellix::test::settle();
    EXPECT_TRUE (bar.showPlaceholder);
    bar.setLookAndFeel (nullptr);
}

TEST (BrowserLook, FocusOutlines)
{
    auto image = blank (40, 20);
    {
        juce::Graphics g (image);
        // The window outline is white one pixel in, and the text bar's outline is light grey three
        // pixels in. The centre of either stays transparent.
        VOReze_UPB_LookAndFeel::WindowProperties().drawOutline (g, 40, 20);
    }
    EXPECT_EQ (image.getPixelAt (20, 1), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (20, 10).getAlpha(), 0);

    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        VOReze_UPB_LookAndFeel::TextBarWindowProperties().drawOutline (g, 40, 20);
    }
    EXPECT_EQ (image.getPixelAt (20, 3), juce::Colour (0xffcccccc));
    EXPECT_EQ (image.getPixelAt (20, 10).getAlpha(), 0);
}

TEST (BrowserLook, ButtonLabelsShrinkOnlyAsFarAsTheirButtonsNeed)
{
    VOReze_UPB_LookAndFeel look;
    juce::TextButton button;

    // Index into the bottom bar's layout (member order) and the longest text the button shows.
    const std::pair<size_t, const char*> labels[] { { 0, "Prev" }, { 1, "Next" }, { 2, "Init Patch" }, { 3, "Close" }, { 4, "Random" }, { 5, "Audition" }, { 7, "Prog Change" }, { 8, "Quick Save" }, { 9, "Clear Boxes" } };

    // Fits the font the look wants at the place's height into the button's text area, and it must
    // fit both ways. If the font was shrunk, the text must still fill at least 90 percent of the
    // width, so fitting never shrinks further than needed.
    const auto check = [&] (juce::Rectangle<int> place, const juce::String& text)
    {
        const auto area = VOReze_UPB_LookAndFeel::buttonTextArea (place.getWidth(), place.getHeight());
        const auto wanted = look.getTextButtonFont (button, place.getHeight());
        const auto fitted = VOReze_UPB_LookAndFeel::fitButtonFont (wanted, text, area);
        const auto what = text + " in " + place.toString() + " at " + juce::String (UPB_StyleSheet::fontSizeMultiplier);

        EXPECT_LE (fitted.getStringWidthFloat (text), (float) area.getWidth()) << what;
        EXPECT_LE (fitted.getHeight(), (float) area.getHeight()) << what;

        // No smaller than needed: either the full size or nearly the full width.
        const auto fullSize = juce::jmin (wanted.getHeight(), (float) area.getHeight());

        if (fitted.getHeight() < fullSize)
        {
            EXPECT_GE (fitted.getStringWidthFloat (text), 0.9f * (float) area.getWidth()) << what;
        }
    };

    // The bar of the browser at widths that matter (2429 in the default editor), at the smallest
    // and largest font settings; and the AND/OR buttons of the library panel there.
    for (const auto multiplier : { 1.0f, 1.5f })
    {
        ScopedMultiplier scoped (multiplier);

        for (const auto barWidth : { 980, 1480, 2429 })
        {
            const auto places = VOReze_UPB_BottomBar::layoutFor (barWidth, 120);

            // Index 6 is the note slider rather than a text button, so labels leaves it out.
            for (const auto& [index, text] : labels)
                check (places[index], text);

            const auto panelHeight = barWidth == 2429 ? 991 : 410;
            // The AND/OR button is 2.5 percent of the bar width by 5 percent of the panel height:
            // at 2429 that is round(60.725) = 61 by round(49.55) = 50. The two-argument rectangle
            // places it at the origin, and only its size is used.
            check ({ juce::roundToInt (0.025f * (float) barWidth), juce::roundToInt (0.05f * (float) panelHeight) }, "AND");
        }
    }
}

TEST (BrowserLook, NotificationTextBreaksOnlyAfterSpacesAndSeparators)
{
    // Every width is the exact width of a prefix in this one 20-point font, so each case fixes
    // where a break may fall.
    const juce::Font font (20.0f);

    const struct
    {
        const char* text;
        float width;
        juce::StringArray lines;
    } cases[] {
        { "Could not use /home/someone/Music", font.getStringWidthFloat ("Could not use /home/"), { "Could not use /home/", "someone/Music" } },
        // The path's leading separator stays with it.
        { "the folder /tmp/sa/Patches", font.getStringWidthFloat ("the folder /"), { "the folder", "/tmp/sa/", "Patches" } },
        { "C:\\Users\\someone\\Patches", font.getStringWidthFloat ("C:\\Users\\someone\\"), { "C:\\Users\\someone\\", "Patches" } },
        // A name wider than the line keeps a line of its own, whole.
        { "in Averyveryverylongfoldername/x", font.getStringWidthFloat ("in Avery"), { "in", "Averyveryverylongfoldername/", "x" } },
        { "two\nparagraphs", 1000.0f, { "two", "paragraphs" } },
        { "", 100.0f, {} },
    };

    // Breaks fall only after a space, slash or backslash. A newline always breaks, and empty text
    // gives no lines at all.
    for (const auto& c : cases)
        EXPECT_EQ (VOReze_UPB_LookAndFeel::wrapAtSeparators (font, c.text, c.width), c.lines) << c.text;
}
