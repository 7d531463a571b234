/*
 * Turns window and area sizes into the editor's window limits and child rectangles, and keeps no
 * state. Sizes are clamped at zero, and slices are never wider than what is left, so each result
 * has a non-negative size even for tiny or negative inputs. Header and footer are laid out by
 * cutting slices from a working rectangle in turn, so the order of the cuts fixes each control's
 * position.
 */
#include "layout/Vellix_EditorGeometry.h"

#include <cmath>

namespace Vellix_EditorGeometry
{
namespace
{
int nonNegative (int value) { return juce::jmax (0, value); }
int roundToInt (double value) { return (int) std::lround (value); }

/** A rectangle made smaller on each side, never to a negative size. */
juce::Rectangle<int> inset (juce::Rectangle<int> r, int dx, int dy)
{
    // A width of 20 inset by 12 gives width 0, not -4.
    return { r.getX() + dx, r.getY() + dy, nonNegative (r.getWidth() - 2 * dx), nonNegative (r.getHeight() - 2 * dy) };
}

juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int amount)
{
    // A negative amount takes nothing, and an amount past the width takes all of it, leaving the
    // area empty.
    return area.removeFromLeft (juce::jlimit (0, area.getWidth(), amount));
}

juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromRight (juce::jlimit (0, area.getWidth(), amount));
}
} // namespace

juce::Rectangle<int> getContentBounds (bool extended)
{
    return { 0, 0, referenceWidth, extended ? referenceHeight : collapsedHeight };
}

juce::Point<int> getWindowSizeForWidth (int currentWidth, bool extended)
{
    const auto content = getContentBounds (extended);
    const auto scale = (double) getScaleForWidth (currentWidth);
    // At width 1185 with the effects band, the height is 1608 × 1185 / 2579 ≈ 738.8, so the result
    // is 1185 × 739.
    return { currentWidth, roundToInt (content.getHeight() * scale) };
}

bool keepsProportions (int windowWidth, int windowHeight, double aspectRatio)
{
    // A ratio of zero or less never matches. With ratio 2579 / 1608, width 1185 expects a height
    // of 738.8: 739 matches, while 740 (1.2 off) does not.
    return aspectRatio > 0.0 && std::abs ((double) windowHeight - (double) windowWidth / aspectRatio) < 1.0;
}

juce::Point<int> getMaximumWindowSize (juce::Rectangle<int> displayUserArea, bool isReaper)
{
    if (displayUserArea.isEmpty())
        return { referenceWidth, referenceHeight };

    const auto share = isReaper ? reaperDisplayShare : displayShare;
    // The result truncates: a 1920 × 1080 area at 0.97 gives 1862 × 1047.
    return { (int) (share * displayUserArea.getWidth()), (int) (share * displayUserArea.getHeight()) };
}

float getScaleForWidth (int windowWidth)
{
    // Widths below 1 count as 1, so the scale is at least 1 / 2579.
    return (float) juce::jmax (1, windowWidth) / (float) referenceWidth;
}

FrameLayout layoutFrame (int width, int height)
{
    width = nonNegative (width);
    height = nonNegative (height);
    // Each band is clamped on its own, so on a frame shorter than both they overlap: height 50
    // gives a header over 0 to 50 and a footer over 10 to 50.
    const auto h = juce::jmin (height, headerHeight);
    const auto f = juce::jmin (height, footerHeight);
    return { { 0, 0, width, h }, { 0, height - f, width, f } };
}

juce::Rectangle<int> getViewBounds (int frameWidth, int frameHeight)
{
    const auto top = juce::jmin (frameHeight, headerHeight);
    // Height 100 gives top 73 and a band height of -13, which is clamped to 0.
    return { 0, top, nonNegative (frameWidth), nonNegative (frameHeight - top - footerHeight) };
}

HeaderLayout layoutHeader (int width, int height)
{
    constexpr int p = 12, u = 150;
    const auto W = nonNegative (width), H = nonNegative (height);
    // For H = 73, s (the square button side) is 58, o (the top margin) is 11 and b (the band
    // height) is 51.
    const auto s = roundToInt (0.8 * H);
    const auto o = roundToInt (0.15 * H);
    const auto b = nonNegative (H - 2 * o);

    HeaderLayout l;
    const auto displayW = roundToInt (0.25 * W), displayH = roundToInt (0.6 * H);
    // At 2579 × 73 the display is 645 × 44 at (967, 14), so the left area is 943 wide from x 24,
    // and the right area is 955 wide from x 1612.
    l.display = { (W - displayW) / 2, (H - displayH) / 2, displayW, displayH };

    l.leftArea = { 2 * p, o, nonNegative (l.display.getX() - 2 * p), b };
    const auto rightX = juce::jmin (l.display.getRight(), W - p);
    l.rightArea = { rightX, o, nonNegative ((W - p) - rightX), b };

    auto left = l.leftArea;
    const auto logoArea = takeLeft (left, (int) (1.2 * u));
    // Bands of 10 or less give the logo zero height instead of a negative one.
    l.logo = { logoArea.getX(), logoArea.getY() + 5, logoArea.getWidth(), b < 11 ? 0 : b - 10 };
    l.favourite = inset (takeRight (left, s), p, 0);
    takeRight (left, 10);
    l.browse = inset (takeRight (left, s), p, 7);

    auto right = l.rightArea;
    // From the right area's left edge come previous and next, 30 each with 10 between, then a gap
    // of 22, then save. Settings and then extend are cut from its right end.
    l.previous = takeLeft (right, (int) (0.2 * u));
    takeLeft (right, 10);
    l.next = takeLeft (right, (int) (0.2 * u));
    takeLeft (right, p + 10);
    l.save = inset (takeLeft (right, s), p, 0);
    l.settings = inset (takeRight (right, s), p, 0);
    l.extend = inset (takeRight (right, 150), 12, 6);
    return l;
}

juce::Rectangle<float> getHeaderWell (const HeaderLayout& l)
{
    const auto leftEdge = l.favourite.getX(), rightEdge = l.next.getRight();
    // Spans from favourite's left edge to next's right edge, with 15 to spare on each side. If the
    // two edges cross at a narrow width, the width stays 30.
    return { (float) (juce::jmin (leftEdge, rightEdge) - 15),
             (float) l.display.getY(),
             (float) (juce::jmax (rightEdge - leftEdge, 0) + 30),
             (float) l.display.getHeight() };
}

FooterLayout layoutFooter (int width, int height)
{
    const auto W = nonNegative (width), H = nonNegative (height);
    const auto half = (int) (H * 0.5);
    const auto twice = 2 * H;

    FooterLayout l;
    juce::Rectangle<int> area (0, 0, W, H);

    // For H = 40, the cuts from the left are: a 20 gap, fork 40 wide at x 20, tuning 80 at x 60, a
    // 20 gap, tempo icon 40 at x 160, and tempo 80 at x 200.
    takeLeft (area, half);
    auto c = takeLeft (area, H);
    l.fork = { c.getX(), 5, c.getWidth(), nonNegative (H - 10) };
    c = takeLeft (area, twice);
    l.tuning = { c.getX(), 2, c.getWidth(), nonNegative (H - 4) };
    takeLeft (area, half);
    c = takeLeft (area, H);
    l.tempoIcon = { (float) c.getX(), 8.0f, (float) c.getWidth(), (float) nonNegative (H - 16) };
    c = takeLeft (area, twice);
    l.tempo = { c.getX(), 2, c.getWidth(), nonNegative (H - 4) };

    // The right part takes 30% of the full width (774 of 2579) from what the left cuts leave. Its
    // cells are cut inwards from its right end.
    auto right = takeRight (area, (int) std::lround ((float) W * 0.3f));
    takeRight (right, H); // the corner cell, the resize grip's
    c = takeRight (right, H);
    l.redo = { c.getX(), 9, c.getWidth(), nonNegative (H - 12) };
    c = takeRight (right, H);
    l.undo = { c.getX(), 6, c.getWidth(), nonNegative (H - 12) };
    c = takeRight (right, twice);
    l.learn = { c.getX(), 0, c.getWidth(), H };
    c = takeRight (right, twice);
    l.clear = { c.getX(), 0, c.getWidth(), H };
    return l;
}

juce::Rectangle<int> getResizeGripBounds (int windowWidth, int windowHeight)
{
    // At width 1185 the cell is floor(40 × 0.4595) = 18, so the grip gets the full 18; at the
    // minimum width of 515 it gets 7.
    const auto cell = (int) std::floor ((double) footerHeight * (double) getScaleForWidth (windowWidth));
    const auto side = juce::jlimit (0, resizeGripSize, cell);
    return { nonNegative (windowWidth) - side, nonNegative (windowHeight) - side, side, side };
}

ViewLayout layoutView (int width, int height, bool extended)
{
    const auto w = nonNegative (width), h = nonNegative (height);
    ViewLayout l;
    // The effects band is clipped to the height. The main section sits below that band only when
    // extended, and it always keeps its full height.
    l.fxSection = { 0, 0, w, juce::jmin (h, fxSectionHeight) };
    l.mainSection = { 0, extended ? fxSectionHeight : 0, w, mainSectionHeight };
    // The browser keeps 65 on each side, 29 above and 85 below.
    l.browser = { 65, 29, nonNegative (w - 130), nonNegative (h - 114) };
    return l;
}

juce::Rectangle<int> getAlertBounds (juce::Point<int> viewSize, juce::Point<int> mainSectionSize, bool fxSectionVisible)
{
    const auto size = fxSectionVisible ? viewSize : mainSectionSize;
    const auto bandShare = fxSectionVisible ? 0.2 : 0.1;
    const auto band = roundToInt (size.y * bandShare);
    // A 1000 × 800 view with the effects band gives a band of 160, so the alert is 1000 × 480 at y
    // 160.
    return { 0, band, size.x, nonNegative (size.y - 2 * band) };
}

juce::Rectangle<int> getNotificationBounds (juce::Rectangle<int> view)
{
    return { roundToInt (view.getX() + 0.75 * view.getWidth()),
             view.getY(),
             roundToInt (0.23 * view.getWidth()),
             roundToInt (0.15 * view.getHeight()) };
}

SettingsDialogueLayout layoutSettingsDialogue (int width, int height)
{
    const auto W = nonNegative (width), H = nonNegative (height);
    const auto a = nonNegative (W - 48);
    const auto c = juce::jmin (a, (int) (0.65 * a));
    const auto b = juce::jmin (nonNegative (H - 48), 100);
    const auto d = juce::jmin (b, (int) (0.3 * b));
    const auto m = juce::jmin (c, (int) (0.25 * c));
    const auto top = juce::jmin (H, 110);

    SettingsDialogueLayout l;
    // For 800 × 600: a = 752, c = 488, b = 100, d = 30, m = 122 and top = 110. The version label
    // is then 488 × 30 at (288, 24), the manual button 122 × 28 at (654, 54), and the window 752 ×
    // 442 at (24, 134).
    l.versionLabel = { 24 + a - c, 24, c, d };
    l.manualButton = { 24 + a - m, 24 + d, m, juce::jmin (b - d, (int) (0.4 * (b - d))) };
    l.window = { 24, top + 24, a, nonNegative (H - top - 48) };
    l.logo = { 24.0f, 24.0f, 0.25f * (float) a, (float) b };
    return l;
}

juce::Array<juce::Rectangle<int>> layoutSettingsRows (int width, int height, int numRows)
{
    constexpr int rowHeight = 24, gap = 12;
    juce::Array<juce::Rectangle<int>> rows;
    const auto x = roundToInt (0.5 * width), w = roundToInt (0.45 * width);
    auto remaining = nonNegative (height);
    auto y = 0;

    // Rows keep their count once the height runs out, with zero height: height 50 with three rows
    // gives heights 24, 14 and 0 at y 0, 36 and 50. A count of zero or less gives no rows.
    for (int i = 0; i < numRows; ++i)
    {
        const auto h = juce::jmin (remaining, rowHeight);
        rows.add ({ x, y, w, h });
        y += h;
        remaining -= h;
        const auto g = juce::jmin (remaining, gap);
        y += g;
        remaining -= g;
    }

    return rows;
}

int getTipHeightForWidth (int editorWidth)
{
    // Height 50 takes 2.2% of the width, at least 30: width 2000 gives 44, and width 1185 gives
    // 30.
    return juce::jmax (30, (int) (editorWidth * 0.022));
}
} // namespace Vellix_EditorGeometry
