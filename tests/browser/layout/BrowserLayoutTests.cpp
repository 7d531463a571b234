/*
 * Checks the browser's geometry as pure functions of size: the pixel and fractional layouts from
 * BrowserLayout, the bottom bar's button places and fill colour, and the note names MidiNoteSlider
 * shows. Each test feeds fixed sizes or values and compares exact rectangles, colours or strings.
 * Any change to a margin, fraction or rounding rule shows up here as a mismatch.
 */
#include "browser/BrowserLayout.h"
#include "browser/MidiNoteSlider.h"
#include "browser/VOReze_UPB_BottomBar.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

TEST (BrowserPixelLayout, BandsAndBlocksAtTheSizesThatMatter)
{
    // Rectangles read as x, y, width, height. At 1500 wide the inner width is 1480, with 10 px
    // each side, and the bar ends at 790, 10 px above the bottom. At 1000 wide the macro block
    // ends at 960. The info block starts 50 px later at 1010, past the 990 inner edge, so its
    // width clamps to 0.
    const struct
    {
        int w, h;
        R library, bar, logo, macro, info;
    } cases[] = {
        // The default editor's browser: every band and block at full size.
        { 1500, 800, { 10, 260, 1480, 410 }, { 10, 670, 1480, 120 }, { 70, 70, 200, 130 }, { 360, 30, 740, 210 }, { 1150, 30, 320, 210 } },
        // Narrower: the macro block takes what is left after the logo, the patch info nothing.
        { 1000, 800, { 10, 260, 980, 410 }, { 10, 670, 980, 120 }, { 70, 70, 200, 130 }, { 360, 30, 600, 210 }, { 1010, 30, 0, 210 } },
        // Short: the top band first, then the bar, the middle gets nothing.
        { 1000, 300, { 10, 260, 980, 0 }, { 10, 260, 980, 30 }, { 70, 70, 200, 130 }, { 360, 30, 600, 210 }, { 1010, 30, 0, 210 } },
        // Smaller than the frame: nothing derived from the size is left.
        { 20, 15, { 10, 10, 0, 0 }, { 10, 10, 0, 0 }, { 70, 70, 0, 0 }, { 40, 30, 0, 0 }, { 30, 30, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto l = BrowserLayout::pixels (c.w, c.h);
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        EXPECT_EQ (l.libraryPanel, c.library);
        EXPECT_EQ (l.bottomBar, c.bar);
        EXPECT_EQ (l.logo, c.logo);
        EXPECT_EQ (l.macroSection, c.macro);
        EXPECT_EQ (l.patchInfo, c.info);
        EXPECT_EQ (l.savePanel, l.libraryPanel) << "the save panel covers the library panel";
        EXPECT_EQ (l.addCollectionMenu, l.libraryPanel);
        EXPECT_TRUE (l.border.isEmpty());
    }
}

TEST (BrowserFractionalLayout, TruncatesTheProducts)
{
    // The products are cut, not rounded. The 140 top band plus the 492 library puts the bar at y
    // 632, and 632 + 70 = 702 leaves the last of the 703 rows uncovered.
    const auto l = BrowserLayout::fractional (1001, 703);
    EXPECT_EQ (l.macroSection, R (150, 0, 350, 140));
    EXPECT_EQ (l.patchInfo, R (500, 0, 500, 140));
    EXPECT_EQ (l.libraryPanel, R (0, 140, 1001, 492));
    EXPECT_EQ (l.bottomBar, R (0, 632, 1001, 70));
    EXPECT_EQ (l.logo, R (25, 35, 100, 70));
    EXPECT_EQ (l.border, R (0, 0, 1001, 703));
}

TEST (BottomBarLayout, PlacesRoundToTheNearestPixel)
{
    // Height 40 puts every place at y 10 with height 20. Position and width are rounded
    // separately, so prev's 37.54 width becomes 38 and next starts at 138, the rounded 137.64.
    const auto places = VOReze_UPB_BottomBar::layoutFor (1001, 40);
    ASSERT_EQ (places.size(), 11u);
    EXPECT_EQ (places[0], R (100, 10, 38, 20)); // prev: 100.1, 37.54
    EXPECT_EQ (places[1], R (138, 10, 38, 20)); // next: 137.64
    EXPECT_EQ (places[2], R (25, 10, 75, 20)); // init patch
    EXPECT_EQ (places[3], R (463, 10, 75, 20)); // close: 462.96
    EXPECT_EQ (places[6], R (726, 10, 50, 20)); // note slider: 725.73
    EXPECT_EQ (places[8], places[7]) << "save and prog change share a place";
    EXPECT_EQ (places[9], places[4]) << "clear boxes and random share a place";
}

TEST (BottomBarLook, TheFillDarkensTheBackgroundButKeepsItsAlpha)
{
    // The expected values match each RGB channel scaled by 0.8 and truncated, with alpha
    // untouched. For example 0x64 (100) becomes 0x50 (80), 0x03 becomes 0x02, and alpha 0x80
    // passes through.
    EXPECT_EQ (VOReze_UPB_BottomBar::fillFor (juce::Colour (0x80ff6432)), juce::Colour (0x80cc5028));
    EXPECT_EQ (VOReze_UPB_BottomBar::fillFor (juce::Colour (0xff010203)), juce::Colour (0xff000102)) << "truncated";
}

TEST (MidiNoteNames, SharpsAndFlatsAsTheBarShowsThem)
{
    const struct
    {
        int note;
        const char* name;
    } cases[] = {
        { 35, "" },
        { 36, "C1" },
        { 37, "C#1" },
        { 39, "Eb1" },
        { 42, "F#1" },
        { 44, "Ab1" },
        { 46, "Bb1" },
        { 47, "B1" },
        { 60, "C3" },
        { 70, "Bb3" },
        { 108, "C7" },
        { 109, "" },
    };

    // Named notes run from 36 (C1) to 108 (C7), and notes outside that range give an empty string.
    // The octave matches note / 12 - 2, so 60 gives C3. Black keys are spelled C# and F# but Eb,
    // Ab and Bb.
    for (const auto& c : cases)
        EXPECT_EQ (MidiNoteSlider::noteName (c.note), c.name) << c.note;
}
} // namespace
