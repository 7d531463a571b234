/*
 * Checks the pure layout functions of the editor against fixed pixel rectangles, from the window's
 * size down to each control's place. A width and the extended or collapsed choice give the
 * window's height; that size splits into header, view and footer bands; the view splits into
 * sections, browser and alerts, and the footer and header place their controls. The cases also run
 * sizes too narrow or too short for the bands, where parts must shrink to zero rather than go
 * negative. No state is shared between tests.
 */
#include "layout/Vellix_EditorGeometry.h"

#include <gtest/gtest.h>

namespace
{
namespace G = Vellix_EditorGeometry;
using R = juce::Rectangle<int>;

TEST (EditorGeometry, FreshDefaultsGiveTheDocumentedWindowSizes)
{
    EXPECT_EQ (G::referenceHeight, 1608);
    EXPECT_EQ (G::collapsedHeight, 1233);
    // The heights match the reference heights 1608 and 1233 scaled by 1185/2579: 738.85 gives 739
    // and 566.54 gives 567.
    EXPECT_EQ (G::getWindowSizeForWidth (G::defaultWindowWidth, true), juce::Point<int> (1185, 739));
    EXPECT_EQ (G::getWindowSizeForWidth (G::defaultWindowWidth, false), juce::Point<int> (1185, 567));
    EXPECT_EQ (G::getWindowSizeForWidth (2579, true), juce::Point<int> (2579, 1608));
    EXPECT_EQ (G::getWindowSizeForWidth (2579, false), juce::Point<int> (2579, 1233));
}

TEST (EditorGeometry, TogglingTheViewNeverChangesTheWidthAndComesBackToTheSameHeight)
{
    // Runs past the reference width of 2579, so widths above it are checked too.
    for (int width = G::minimumWidth; width <= 2599; ++width)
    {
        auto size = G::getWindowSizeForWidth (width, true);
        const auto extendedHeight = size.y;

        // Twenty alternating toggles end on the extended view (toggle 19 is odd), and each one
        // recomputes the size from the width it got, so any rounding drift in width or height
        // would build up and show.
        for (int toggle = 0; toggle < 20; ++toggle)
            size = G::getWindowSizeForWidth (size.x, toggle % 2 == 1);

        ASSERT_EQ (size.x, width);
        ASSERT_EQ (size.y, extendedHeight) << width;
    }
}

TEST (EditorGeometry, TheScaleStaysFiniteAndTheMaximumFallsBackWithoutADisplay)
{
    // Zero and negative widths are included: each must still give a finite scale above zero.
    for (auto width : { -5, 0, 1, 515, 2579 })
    {
        const auto scale = G::getScaleForWidth (width);
        EXPECT_TRUE (std::isfinite (scale) && scale > 0.0f) << width;
    }

    // An empty display area gives the reference size of 2579 by 1608.
    EXPECT_EQ (G::getMaximumWindowSize ({}, false), juce::Point<int> (2579, 1608));
    EXPECT_EQ (G::getMaximumWindowSize ({ 0, 0, 2800, 1800 }, false), juce::Point<int> (2716, 1746));
    // Both results for the 2800 by 1800 area keep the same ratio, about 1.5556; the flag lowers
    // 2716 by 1746 to 2576 by 1656.
    EXPECT_EQ (G::getMaximumWindowSize ({ 0, 0, 2800, 1800 }, true), juce::Point<int> (2576, 1656));
}

TEST (EditorGeometry, FrameAndViewShareTheReferenceBands)
{
    const auto extended = G::layoutFrame (2579, 1608);
    EXPECT_EQ (extended.header, R (0, 0, 2579, 73));
    // The header takes 73 and the footer 40, so the view gets 1608 - 73 - 40 = 1495, and 1233 -
    // 113 = 1120 when collapsed.
    EXPECT_EQ (extended.footer, R (0, 1568, 2579, 40));
    EXPECT_EQ (G::getViewBounds (2579, 1608), R (0, 73, 2579, 1495));
    EXPECT_EQ (G::getViewBounds (2579, 1233), R (0, 73, 2579, 1120));

    // Shorter than the header: the header takes it all and the footer overlaps it.
    const auto tiny = G::layoutFrame (300, 50);
    EXPECT_EQ (tiny.header, R (0, 0, 300, 50));
    // The footer keeps its 40 and sits at 50 - 40 = 10, while the view starts below the header
    // with zero height.
    EXPECT_EQ (tiny.footer, R (0, 10, 300, 40));
    EXPECT_EQ (G::getViewBounds (300, 50), R (0, 50, 300, 0));
}

TEST (EditorGeometry, ViewPlacesSectionsBrowserAndAlerts)
{
    const auto extended = G::layoutView (2579, 1495, true);
    EXPECT_EQ (extended.fxSection, R (0, 0, 2579, 375));
    // The extended view stacks a 375-high effects section above the 1120 main one; the browser is
    // 375 shorter when collapsed.
    EXPECT_EQ (extended.mainSection, R (0, 375, 2579, 1120));
    EXPECT_EQ (extended.browser, R (65, 29, 2449, 1381));

    const auto collapsed = G::layoutView (2579, 1120, false);
    EXPECT_EQ (collapsed.mainSection, R (0, 0, 2579, 1120));
    EXPECT_EQ (collapsed.browser, R (65, 29, 2449, 1006));

    EXPECT_EQ (G::getAlertBounds ({ 2579, 1495 }, { 2579, 1120 }, true), R (0, 299, 2579, 897));
    EXPECT_EQ (G::getAlertBounds ({ 2579, 1120 }, { 2579, 1120 }, false), R (0, 112, 2579, 896));
    EXPECT_EQ (G::getNotificationBounds ({ 0, 73, 2579, 1495 }), R (1934, 73, 593, 224));
}

TEST (EditorGeometry, FooterPlacesItsControls)
{
    const auto l = G::layoutFooter (1000, 40);
    EXPECT_EQ (l.fork, R (20, 5, 40, 30));
    // Left controls run on from x = 20 (20, 60, 160, 200); right controls run inwards from 960, 40
    // short of the edge, each abutting the next.
    EXPECT_EQ (l.tuning, R (60, 2, 80, 36));
    EXPECT_EQ (l.tempoIcon, juce::Rectangle<float> (160, 8, 40, 24));
    EXPECT_EQ (l.tempo, R (200, 2, 80, 36));
    EXPECT_EQ (l.redo, R (920, 9, 40, 28));
    EXPECT_EQ (l.undo, R (880, 6, 40, 28));
    EXPECT_EQ (l.learn, R (800, 0, 80, 40));
    EXPECT_EQ (l.clear, R (720, 0, 80, 40));

    // The left columns take everything: the right-hand controls collapse at the right edge.
    const auto narrow = G::layoutFooter (250, 40);

    for (const auto& r : { narrow.redo, narrow.undo, narrow.learn, narrow.clear })
    {
        EXPECT_EQ (r.getWidth(), 0);
        EXPECT_EQ (r.getX(), 250);
    }

    const auto flat = G::layoutFooter (1000, 10);
    EXPECT_EQ (flat.fork.getHeight(), 0);
    // Tuning and tempo lose 2 pixels top and bottom (36 of 40), leaving 6 of 10; the others get
    // nothing.
    EXPECT_EQ (flat.tuning.getHeight(), 6);
    EXPECT_EQ (flat.tempo.getHeight(), 6);
    EXPECT_EQ (flat.undo.getHeight(), 0);
    EXPECT_EQ (flat.redo.getHeight(), 0);
    EXPECT_TRUE (flat.tempoIcon.isEmpty());
}

// The grip lies in the footer's corner cell at every width the window can take: as large as
// the framework's where that fits, smaller in a small window, never empty.
TEST (EditorGeometry, TheResizeGripStaysOffTheFooterControls)
{
    // Controls are placed at the reference size, so their right edges are scaled by each width's
    // scale before comparison with the grip.
    const auto footer = G::layoutFooter (G::referenceWidth, G::footerHeight);

    // 2716 is the widest window size the maximum-size check above produces.
    for (int width = G::minimumWidth; width <= 2716; width += 7)
    {
        SCOPED_TRACE (width);
        const auto scale = (double) G::getScaleForWidth (width);
        const auto height = G::getWindowSizeForWidth (width, true).y;
        const auto grip = G::getResizeGripBounds (width, height);

        EXPECT_EQ (grip.getBottomRight(), juce::Point<int> (width, height));
        EXPECT_EQ (grip.getWidth(), grip.getHeight());
        EXPECT_GE (grip.getWidth(), 7);
        EXPECT_LE (grip.getWidth(), G::resizeGripSize);

        for (const auto& control : { footer.redo, footer.undo, footer.learn, footer.clear })
            EXPECT_GE ((double) grip.getX(), control.getRight() * scale) << "over the control at " << control.toString();
    }

    EXPECT_EQ (G::getResizeGripBounds (G::defaultWindowWidth, G::defaultWindowHeight).getWidth(), G::resizeGripSize);
    // At 515 by 321 the grip shrinks to 7 pixels, at 515 - 7 and 321 - 7.
    EXPECT_EQ (G::getResizeGripBounds (515, 321), R (508, 314, 7, 7));
}

TEST (EditorGeometry, HeaderPlacesItsControls)
{
    const auto l = G::layoutHeader (2579, 73);
    EXPECT_EQ (l.display, R (967, 14, 645, 44));
    EXPECT_EQ (l.leftArea, R (24, 11, 943, 51));
    EXPECT_EQ (l.logo, R (24, 16, 180, 41));
    EXPECT_EQ (l.favourite, R (921, 11, 34, 51));
    EXPECT_EQ (l.browse, R (853, 18, 34, 37));
    EXPECT_EQ (l.previous, R (1612, 11, 30, 51));
    EXPECT_EQ (l.next, R (1652, 11, 30, 51));
    EXPECT_EQ (l.save, R (1716, 11, 34, 51));
    EXPECT_EQ (l.settings, R (2521, 11, 34, 51));
    EXPECT_EQ (l.extend, R (2371, 17, 126, 39));
    EXPECT_EQ (G::getHeaderWell (l), juce::Rectangle<float> (906, 14, 791, 44));

    // Too narrow for the fixed slots: later slots get nothing, never a negative size.
    const auto narrow = G::layoutHeader (60, 73);

    for (const auto& r : { narrow.logo, narrow.favourite, narrow.browse, narrow.previous, narrow.next, narrow.save, narrow.settings, narrow.extend })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
}

TEST (EditorGeometry, SettingsDialogueAndRows)
{
    const auto l = G::layoutSettingsDialogue (600, 700);
    // The label and the button both end at 576, a 24-pixel margin from 600; the window is 600 - 48
    // wide.
    EXPECT_EQ (l.versionLabel, R (218, 24, 358, 30));
    EXPECT_EQ (l.manualButton, R (487, 54, 89, 28));
    EXPECT_EQ (l.window.getPosition(), juce::Point<int> (24, 134));
    EXPECT_EQ (l.window.getWidth(), 552);

    const auto rows = G::layoutSettingsRows (552, 518, 4);
    ASSERT_EQ (rows.size(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (rows[i], R (276, 36 * i, 248, 24)) << i;

    // Rows that do not fit get what is left, down to nothing.
    const auto squeezed = G::layoutSettingsRows (552, 30, 3);
    EXPECT_EQ (squeezed[0].getHeight(), 24);
    // The second row would start at 36, below the 30 available, so it gets zero height.
    EXPECT_EQ (squeezed[1].getHeight(), 0);
    EXPECT_EQ (squeezed[2].getHeight(), 0);
}

TEST (EditorGeometry, ThePopUpHeightFollowsTheEditorWidth)
{
    EXPECT_EQ (G::getTipHeightForWidth (1185), 30);
    EXPECT_EQ (G::getTipHeightForWidth (2579), 56);
    // A zero width gives the same 30 as the default width.
    EXPECT_EQ (G::getTipHeightForWidth (0), 30);
}
} // namespace
