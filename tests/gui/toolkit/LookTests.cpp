/*
 * Checks the tooltip and dialog look-and-feel classes by painting them into off-screen images and
 * probing pixels at known places. The helpers paint a callback into a transparent ARGB image and
 * scan rectangles for drawn or matching pixels. The tooltip fixture points its look's
 * `tooltipHandler` at a real handler, so the box size follows the handler's font and tip height.
 * The dialog tests draw a button and pop-up menu items for each state combination and compare
 * colours with a small tolerance.
 */
#include "gui/DialogLF.h"
#include "gui/TooltipHandler.h"
#include "gui/Vellix_TooltipLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** Paints into a transparent image of the given size. */
juce::Image paintedImage (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    // The final `true` clears the image to transparent, so any pixel with alpha above zero was put
    // there by `paint`.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

/** Whether any pixel of the area is more than `alpha` opaque and passes the test. */
bool anyPixel (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test = {}, int alpha = 0)
{
    // Clipping first keeps `getPixelAt` inside the image. An area partly outside scans fewer
    // pixels, and one wholly outside returns false.
    area = area.getIntersection (image.getBounds());

    // A null test accepts any colour, so the default call only asks whether anything is drawn.
    // `alpha` is a strict lower bound: 200 needs 201 or more.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > alpha && (test == nullptr || test (c)))
                return true;

    return false;
}

// Gives the largest alpha in the clipped area, or 0 when the area is empty or outside the image.
// It measures how dim a drawn shape is rather than whether it exists.
int highestAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int highest = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            highest = juce::jmax (highest, (int) image.getPixelAt (x, y).getAlpha());

    return highest;
}

// Every channel is compared, alpha included. The default tolerance of 3 absorbs rounding from
// antialiasing and from JUCE's premultiplied ARGB storage.
bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

//==============================================================================
/** The hover tooltip's look over a value pop-up handler whose root is the editor at the
    default width. */
class TooltipLook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.setSize (1185, 740);
        // The handler gets the root, a null second argument, and its own look-and-feel instance,
        // which it owns through the `unique_ptr`.
        handler = std::make_unique<zandrel::gui::TooltipHandler> (&root, nullptr, std::make_unique<Vellix_TooltipLookAndFeel>());
        root.setSize (1185, 739); // the handler takes its font from the root's size
        // Linking the fixture's look to the handler is what makes `getTooltipBounds` and
        // `drawTooltip` use the handler's font and tip height, which the tests compare against.
        look.tooltipHandler = handler.get();
    }

    // Releases the handler in `TearDown`, before the fixture's `root` and `look` members are
    // destroyed.
    void TearDown() override { handler.reset(); }

    juce::Component root;
    std::unique_ptr<zandrel::gui::TooltipHandler> handler;
    Vellix_TooltipLookAndFeel look;
};

TEST_F (TooltipLook, TheBoxIsAsWideAsTheTextInThePopUpFontAndAsHighAsAPopUp)
{
    const juce::String word ("Cutoff");
    const auto bounds = look.getTooltipBounds (word, { 300, 200 }, { 0, 0, 1920, 1080 });
    // The width is the text's width in the handler's font, rounded up, plus 10. A text width of
    // 37.2 gives 38 + 10 = 48.
    EXPECT_EQ (bounds.getWidth(), (int) std::ceil (handler->getTipFont().getStringWidthFloat (word)) + 10);
    EXPECT_EQ (bounds.getHeight(), handler->getTipHeight());
}

TEST_F (TooltipLook, TheBoxOpensAwayFromTheNearestCornerAndStaysInsideTheArea)
{
    // The area's right edge is at 1300 and its bottom at 850. The mouse points below sit at or
    // just inside its corners and edges, and the last two lie outside it.
    const juce::Rectangle<int> area (100, 50, 1200, 800);
    const juce::String shortTip ("Resonance");
    const juce::String longTip ("Sets how far the filter's cut-off frequency follows the keyboard, from none to full tracking");

    const struct
    {
        const char* where;
        juce::Point<int> mouse;
    } places[] = {
        { "top left", { 110, 60 } },
        { "top right", { 1290, 60 } },
        { "bottom left", { 110, 840 } },
        { "bottom right", { 1290, 840 } },
        { "left edge", { 100, 450 } },
        { "right edge", { 1299, 450 } },
        { "top edge", { 700, 50 } },
        { "bottom edge", { 700, 849 } },
        { "outside, beyond the right", { 1500, 450 } },
        { "outside, above", { 700, -200 } },
    };

    // Each place is tried with a short and a long tip, so both a small box and a wide one must
    // stay inside the area at the tip height.
    for (const auto& place : places)
        for (const auto& tip : { shortTip, longTip })
        {
            const auto bounds = look.getTooltipBounds (tip, place.mouse, area);
            EXPECT_TRUE (area.contains (bounds)) << place.where << ", " << tip.length() << " characters: " << bounds.toString();
            EXPECT_EQ (bounds.getHeight(), handler->getTipHeight()) << place.where;
        }

    // Near the top left the box opens right of and below the mouse, near the bottom right
    // above and left of it.
    const auto topLeft = look.getTooltipBounds (shortTip, { 110, 60 }, area);
    // The box's centre must lie right of and below the mouse.
    EXPECT_GT (topLeft.getCentreX(), 110);
    EXPECT_GT (topLeft.getCentreY(), 60);
    const auto bottomRight = look.getTooltipBounds (shortTip, { 1290, 840 }, area);
    // The box must end left of and above the mouse.
    EXPECT_LT (bottomRight.getRight(), 1290);
    EXPECT_LT (bottomRight.getBottom(), 840);
}

TEST_F (TooltipLook, TheBoxIsDarkWithARedEdgeAndShowsItsText)
{
    const auto bounds = look.getTooltipBounds ("Cutoff", { 300, 200 }, { 0, 0, 1920, 1080 });
    const auto w = bounds.getWidth(), h = bounds.getHeight();
    // The tooltip is painted at exactly the box size, so row 0 and the outer columns fall on the
    // box's edge.
    const auto drawn = [&] (const juce::String& text)
    { return paintedImage (w, h, [&] (juce::Graphics& g)
                           { look.drawTooltip (g, text, w, h); }); };

    const auto withText = drawn ("Cutoff");
    // Rendering with empty text gives the same box without text. Pixels that differ between the
    // two images can therefore only come from the text.
    const auto empty = drawn ({});

    // The pixel at (3, h/2) lies inside the edge and must be the dark fill. Row 0 must be the red
    // edge, with a tolerance of 40 because that line is antialiased.
    EXPECT_TRUE (near (withText.getPixelAt (3, h / 2), juce::Colour (0xff363333))) << withText.getPixelAt (3, h / 2).toDisplayString (true);
    EXPECT_TRUE (near (withText.getPixelAt (w / 2, 0), juce::Colour (0xff9d2919), 40)) << withText.getPixelAt (w / 2, 0).toDisplayString (true);

    int differing = 0;

    // A 2-pixel margin is skipped so the edge cannot add to the count. More than 20 differing
    // pixels means glyphs were drawn.
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x)
            differing += withText.getPixelAt (x, y) != empty.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (differing, 20) << "the text is drawn inside the box";
}

//==============================================================================
TEST (DialogLook, AButtonIsAGradientUntilHighlightedOrPressedAndPressedWins)
{
    // Each case gives the expected colours near the top and bottom rows. A plain button runs from
    // c at brightness 0.22 to c darkened by 0.4, a highlighted one is flat at 0.3, and any pressed
    // one is flat at 0.1, so down overrides highlighted.
    zandrel::gui::DialogLF look;
    juce::TextButton button ("OK");
    button.setSize (120, 40);
    const juce::Colour c (0xff2060a0);

    const struct
    {
        bool highlighted, down;
        juce::Colour top, bottom;
    } cases[] = {
        { false, false, c.withBrightness (0.22f), c.darker (0.4f) },
        { true, false, c.withBrightness (0.3f), c.withBrightness (0.3f) },
        { false, true, c.withBrightness (0.1f), c.withBrightness (0.1f) },
        { true, true, c.withBrightness (0.1f), c.withBrightness (0.1f) },
    };

    for (const auto& k : cases)
    {
        const auto image = paintedImage (120, 40, [&] (juce::Graphics& g)
                                         { look.drawButtonBackground (g, button, c, k.highlighted, k.down); });
        const auto trace = juce::String (k.highlighted ? "highlighted" : "plain") + (k.down ? ", down" : "");
        // Rows just inside the outline, near the top and the bottom edge.
        EXPECT_TRUE (near (image.getPixelAt (60, 2), k.top, 8)) << trace << ": " << image.getPixelAt (60, 2).toDisplayString (true);
        EXPECT_TRUE (near (image.getPixelAt (60, 37), k.bottom, 8)) << trace << ": " << image.getPixelAt (60, 37).toDisplayString (true);
    }
}

// Draws one 300 by 40 menu item per call. By default it uses the text "Large" and passes pure red
// as the text colour, so text pixels can be told from fills.
class DialogMenuItem : public ::testing::Test
{
protected:
    static constexpr int width = 300, height = 40;
    const juce::Rectangle<int> area { 0, 0, width, height };
    const juce::Colour red { 0xffff0000 };
    zandrel::gui::DialogLF look;

    // The flags are single bits, so states combine: `inactive | subMenu` is 18.
    enum Flags
    {
        plain = 0,
        separator = 1,
        inactive = 2,
        highlighted = 4,
        ticked = 8,
        subMenu = 16
    };

    // The `inactive` bit is inverted into the `isActive` argument. Shortcut text is empty and no
    // icon is given.
    juce::Image draw (int flags, const juce::String& text = "Large")
    {
        return paintedImage (width, height, [&] (juce::Graphics& g)
                             { look.drawPopupMenuItem (g, area, (flags & separator) != 0, (flags & inactive) == 0,
                                                       (flags & highlighted) != 0, (flags & ticked) != 0, (flags & subMenu) != 0,
                                                       text, {}, nullptr, &red); });
    }

    // r = area reduced by 1; the icon column is r's height wide; the text follows it.
    juce::Rectangle<int> iconColumn() const { return { 1, 1, height - 2, height - 2 }; }
    // With height 40, the icon column covers x 1 to 38 and the text area starts at x 39, 120 wide.
    // The arrow area is the last 29 columns before the 1-pixel border, x 270 to 298.
    juce::Rectangle<int> textArea() const { return { 1 + height - 2, 1, 120, height - 2 }; }
    juce::Rectangle<int> arrowArea() const { return { width - 30, 1, 29, height - 2 }; }

    // Loose thresholds let antialiased edge pixels of red text count as red.
    static bool isRed (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; }
};

TEST_F (DialogMenuItem, ASeparatorIsADarkLineOverALightOneAcrossTheMiddle)
{
    const auto image = draw (separator);
    // dark is 19. Row 19 must be translucent black (0x33000000) and row 20 translucent white
    // (0x66ffffff). Every other row from x 5 to 294 must be empty.
    const auto dark = height / 2 - 1;

    for (int y = 0; y < height; ++y)
    {
        const auto row = juce::Rectangle<int> (5, y, width - 10, 1);

        if (y == dark)
            EXPECT_TRUE (near (image.getPixelAt (width / 2, y), juce::Colour (0x33000000), 2)) << image.getPixelAt (width / 2, y).toDisplayString (true);
        else if (y == dark + 1)
            EXPECT_TRUE (near (image.getPixelAt (width / 2, y), juce::Colour (0x66ffffff), 2)) << image.getPixelAt (width / 2, y).toDisplayString (true);
        else
            EXPECT_FALSE (anyPixel (image, row)) << "row " << y;
    }

    // Both 5-pixel side margins must stay untouched on every row.
    EXPECT_FALSE (anyPixel (image, { 0, 0, 5, height })) << "inset 5 pixels on the left";
    EXPECT_FALSE (anyPixel (image, { width - 5, 0, 5, height })) << "and on the right";
}

TEST_F (DialogMenuItem, TheTextIsDrawnInItsOwnColourWhetherHighlightedOrNot)
{
    const auto highlightFill = look.findColour (juce::PopupMenu::highlightedBackgroundColourId);

    for (const auto isHighlighted : { false, true })
    {
        const auto image = draw (isHighlighted ? highlighted : plain);
        // Alpha above 200 requires solid glyph pixels, not just faint edges.
        EXPECT_TRUE (anyPixel (image, textArea(), isRed, 200)) << "text in the colour given, highlighted " << isHighlighted;

        // Right of the text, inside the item: the highlight's fill or nothing.
        const auto background = image.getPixelAt (width - 10, height / 2);

        // The point (290, 20) lies right of the text area.
        if (isHighlighted)
            EXPECT_TRUE (near (background, highlightFill)) << background.toDisplayString (true);
        else
            EXPECT_EQ (background.getAlpha(), 0);

        EXPECT_FALSE (anyPixel (image, { 0, 0, width, 1 })) << "the fill leaves a one-pixel border";
    }

    // With empty text, nothing is drawn in the text area of a plain item.
    EXPECT_FALSE (anyPixel (draw (plain, {}), textArea())) << "no text, nothing drawn";
}

TEST_F (DialogMenuItem, AnInactiveItemDimsItsArrowButNotItsText)
{
    const auto activeItem = draw (subMenu);
    const auto inactiveItem = draw (inactive | subMenu);

    // The arrow is drawn at full strength when active. When inactive its peak alpha must fall
    // between 50 and 100, around 0.3 × 255 ≈ 77.
    EXPECT_GT (highestAlpha (activeItem, arrowArea()), 240) << "a full arrow";
    const auto dimmed = highestAlpha (inactiveItem, arrowArea());
    EXPECT_GT (dimmed, 50);
    EXPECT_LT (dimmed, 100) << "the arrow at 30 %";
    // In the same inactive item, the text still needs pixels above alpha 240.
    EXPECT_TRUE (anyPixel (inactiveItem, textArea(), isRed, 240)) << "the text at full opacity";

    EXPECT_FALSE (anyPixel (draw (plain), arrowArea())) << "no sub-menu, no arrow";
}

TEST_F (DialogMenuItem, OnlyATickedItemShowsTheOrangeDot)
{
    // The accent colour is read from the look itself, not a fixed value. The centre of the icon
    // column (1, 1, 38, 38) is (20, 20).
    const auto isAccent = [this] (juce::Colour c)
    { return near (c, look.accentColour, 2); };
    const auto centre = iconColumn().getCentre();

    EXPECT_TRUE (isAccent (draw (ticked).getPixelAt (centre.x, centre.y)));
    EXPECT_FALSE (anyPixel (draw (plain), iconColumn())) << "an unticked item's icon column stays empty";
    EXPECT_TRUE (isAccent (draw (inactive | ticked).getPixelAt (centre.x, centre.y)))
        << "the dot is drawn at full opacity even on an inactive item";
}
} // namespace
