/*
 * Unit tests for the pure geometry and arithmetic helpers behind the GUI controls. They cover
 * choosing a film-strip frame from a proportion, cutting halves and rows from strip images,
 * snapping to notches, click areas, badge placement and font fitting, decibel text in both
 * directions, cross-modulation amount, the header's number-and-arrows layout, and area-averaging
 * downscale. Most tests are tables of inputs and expected outputs run in a loop, echoing the
 * inputs on failure. Only the downscale tests paint real images.
 */
#include "gui/AreaDownscale.h"
#include "gui/FilmStripImage.h"
#include "gui/HeaderComponent_LookAndFeel.h"
#include "gui/ImageStrip.h"
#include "gui/MidiMappable_GUI_Base.h"
#include "gui/SliderLookGeometry.h"
#include "gui/SwitchLookAndFeelBase.h"
#include "gui/VOReze_ImageSwitch.h"
#include "gui/VOReze_Slider.h"
#include "gui/ZD_ModdedComponentWrapper.h"
#include "parameters/TimebaseProcessorParameterFloat.h"

#include <gtest/gtest.h>

namespace strip = zandrel::gui::ImageStrip;
namespace geometry = zandrel::gui::SliderLookGeometry;

// Round maps a proportion onto frames 0 to frames − 1 and rounds: 0.5 of 128 gives 63.5, which
// becomes 64. Out-of-range proportions land on the first or last frame, and a frame count of zero
// or less gives `noFrame`. Truncate drops the fraction instead: 0.75 × 126 = 94.5 gives 94, and
// 0.999 × 126 = 125.87 gives 125.
TEST (FrameSelection, RoundedTruncatedAndSteppedRules)
{
    struct Case
    {
        const char* rule;
        double proportion;
        int frames;
        int expected;
    };

    const Case cases[] = {
        { "round", 0.0, 128, 0 },
        { "round", 1.0, 128, 127 },
        { "round", 0.5, 128, 64 },
        { "round", 0.49, 2, 0 },
        { "round", 0.5, 2, 1 },
        { "round", 0.5, 3, 1 },
        { "round", 1.0, 1, 0 },
        { "round", -0.3, 5, 0 },
        { "round", 1.4, 5, 4 },
        { "round", 0.5, 0, strip::noFrame },
        { "round", 0.5, -3, strip::noFrame },
        // Looks truncate: the last frame only at the very end of the travel.
        { "truncate", 0.999, 127, 125 },
        { "truncate", 1.0, 127, 126 },
        { "truncate", 0.25, 127, 31 },
        { "truncate", 0.5, 127, 63 },
        { "truncate", 0.75, 127, 94 },
        { "truncate", 1.0 / 3.0, 4, 1 }, // lands on a frame despite the rounding error of 1/3
        { "truncate", 2.0 / 3.0, 4, 2 },
        { "truncate", 0.5, 0, strip::noFrame },
    };

    for (const auto& c : cases)
    {
        // The rule string selects which of the two helpers is called.
        const auto frame = juce::String (c.rule) == "round" ? strip::roundedFrame (c.proportion, c.frames)
                                                            : strip::truncatedFrame (c.proportion, c.frames);
        EXPECT_EQ (frame, c.expected) << c.rule << " " << c.proportion << " of " << c.frames;
    }
}

TEST (FrameSelection, SteppedRangesShowTheirOwnStep)
{
    // A 1..24 range of 24 frames (the bend range display): value v shows frame v - 1, which
    // truncating the single-precision proportion gets wrong for values such as 8 and 15.
    for (int value = 1; value <= 24; ++value)
    {
        // The proportion is passed through float, as a slider's single-precision value would be,
        // then widened back to double. A second argument of 1.0 selects the stepped rule, which
        // must map each value back to its own frame.
        const auto proportion = (double) (float) ((value - 1) / 23.0f);
        EXPECT_EQ (geometry::lookFrame (proportion, 1.0, 24), value - 1) << value;
    }

    // Fewer steps than frames (the sequencer's play-mode, order and rate knobs on the
    // 127-frame knob): the steps spread over the whole turn, the last at the strip's end.
    for (const auto& [steps, value, frame] : { std::tuple { 4, 1, 42 }, std::tuple { 4, 3, 126 }, std::tuple { 14, 13, 126 }, std::tuple { 14, 1, 10 } })
        EXPECT_EQ (geometry::lookFrame ((double) (float) (value / (steps - 1.0f)), 1.0, 127), frame) << value << " of " << steps << " steps";

    // Zero frames yields no frame even on the stepped rule.
    EXPECT_EQ (geometry::lookFrame (1.0, 1.0, 0), strip::noFrame);
    // Continuous ranges keep truncation.
    EXPECT_EQ (geometry::lookFrame (0.999, 0.0, 127), 125);
}

TEST (FrameSelection, FrameAreasAndGlowFrames)
{
    // Each frame gets the strip's height divided by the frame count, rounded down. 512 / 128 = 4
    // puts frame 127 at y 508. 515 rows still gives 4 per frame. 41 / 2 = 20 puts frame 1 at y 20.
    EXPECT_EQ (strip::frameArea (10, 512, 128, 127), juce::Rectangle<int> (0, 508, 10, 4));
    EXPECT_EQ (strip::frameArea (10, 515, 128, 1), juce::Rectangle<int> (0, 4, 10, 4)); // leftover rows unused
    EXPECT_EQ (strip::frameArea (10, 41, 2, 1), juce::Rectangle<int> (0, 20, 10, 20));
    EXPECT_TRUE (strip::frameArea (10, 40, 0, 0).isEmpty());
    EXPECT_TRUE (strip::frameArea (10, 40, 4, strip::noFrame).isEmpty());

    // Amounts of zero or less give no glow frame. Positive amounts map onto frames 0 to 99 and are
    // clamped at 99 above 1.
    const std::pair<float, int> glows[] = { { 0.0f, strip::noFrame }, { -0.5f, strip::noFrame }, { 0.001f, 0 }, { 0.5f, 50 }, { 1.0f, 99 }, { 1.7f, 99 } };

    for (const auto& [amount, frame] : glows)
        EXPECT_EQ (strip::glowFrame (amount), frame) << amount;
}

TEST (FrameSelection, HalvesAndRowsOfPictures)
{
    // With 121 rows each half is 60 high. The upper half covers rows 0 to 59 and the lower half
    // rows 60 to 119, so row 120 falls in neither half.
    juce::Image odd (juce::Image::ARGB, 60, 121, true);
    EXPECT_EQ (strip::upperHalf (odd).getBounds(), juce::Rectangle<int> (0, 0, 60, 60));
    EXPECT_EQ (strip::lowerHalf (odd).getBounds(), juce::Rectangle<int> (0, 0, 60, 60));

    // The lower half starts at row 60: its first pixel is the picture's row 60.
    odd.setPixelAt (3, 60, juce::Colours::red);
    odd.setPixelAt (3, 120, juce::Colours::blue);
    EXPECT_EQ (strip::lowerHalf (odd).getPixelAt (3, 0), juce::Colours::red);

    // 240 rows split into 4 gives rows 60 high, so row 1 starts at the picture's row 60.
    juce::Image four (juce::Image::ARGB, 60, 240, true);
    four.setPixelAt (0, 60, juce::Colours::green);
    EXPECT_EQ (strip::row (four, 1, 4).getBounds(), juce::Rectangle<int> (0, 0, 60, 60));
    EXPECT_EQ (strip::row (four, 1, 4).getPixelAt (0, 0), juce::Colours::green);

    // A null picture, an index equal to the count, and a 1-row picture split in two all give an
    // invalid image.
    EXPECT_FALSE (strip::upperHalf ({}).isValid());
    EXPECT_FALSE (strip::row (four, 4, 4).isValid());
    EXPECT_FALSE (strip::row (juce::Image (juce::Image::ARGB, 5, 1, true), 0, 2).isValid());
}

TEST (NotchSearch, NearestNotchOnAnAscendingList)
{
    // Expected snapping: the closest notch wins and an exact tie goes to the larger. Values beyond
    // either end take the end notch, an empty list returns x unchanged, and a one-entry list
    // always returns that entry.
    const std::vector<float> notches { 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f };

    const std::pair<float, float> cases[] = {
        { 1.25f, 1.5f }, // halfway: the larger
        { 1.2f, 1.0f },
        { 1.3f, 1.5f },
        { 0.375f, 0.5f },
        { 0.1f, 0.25f },
        { -4.0f, 0.25f },
        { 3.5f, 3.0f },
        { 1.0f, 1.0f },
        { 2.6f, 3.0f },
        { 2.4f, 2.0f },
    };

    for (const auto& [x, snapped] : cases)
        EXPECT_FLOAT_EQ (VOReze_Slider::nearestNotch (notches, x), snapped) << x;

    EXPECT_FLOAT_EQ (VOReze_Slider::nearestNotch ({}, 0.7f), 0.7f);
    EXPECT_FLOAT_EQ (VOReze_Slider::nearestNotch ({ 2.0f }, 0.7f), 2.0f);

    // Every value of the real delay list snaps to a member of it.
    const auto& delay = zandrel::TimebaseProcessorParameterFloat::DelayTimeNotchList;
    ASSERT_FALSE (delay.empty());

    // Sweeps in steps of 0.01 from one below the first delay notch to one above the last.
    for (float x = delay.front() - 1.0f; x < delay.back() + 1.0f; x += 0.01f)
    {
        const auto snapped = VOReze_Slider::nearestNotch (delay, x);
        EXPECT_NE (std::find (delay.begin(), delay.end(), snapped), delay.end()) << x;
    }
}

TEST (HitTestTrims, SlidersAndSwitchesTakeClicksOnlyOnTheDrawnControl)
{
    struct Case
    {
        juce::Slider::SliderStyle style;
        int w, h, x, y;
        bool hits;
    };

    // A 100 by 100 rotary takes clicks from x 18 to 81 inclusive. A 40 by 100 vertical fader takes
    // y 10 to 89 across its whole width. A horizontal linear slider takes (0, 0), and a zero-size
    // control takes nothing.
    const Case cases[] = {
        { juce::Slider::RotaryVerticalDrag, 100, 100, 10, 50, false },
        { juce::Slider::RotaryVerticalDrag, 100, 100, 18, 50, true },
        { juce::Slider::RotaryVerticalDrag, 100, 100, 81, 81, true },
        { juce::Slider::RotaryVerticalDrag, 100, 100, 82, 50, false },
        { juce::Slider::LinearVertical, 40, 100, 20, 5, false },
        { juce::Slider::LinearVertical, 40, 100, 20, 10, true },
        { juce::Slider::LinearVertical, 40, 100, 0, 89, true },
        { juce::Slider::LinearVertical, 40, 100, 20, 90, false },
        { juce::Slider::LinearHorizontal, 40, 100, 0, 0, true },
        { juce::Slider::RotaryVerticalDrag, 0, 0, 0, 0, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (VOReze_Slider::hitArea (c.style, c.w, c.h).contains (c.x, c.y), c.hits) << c.style << " " << c.x << "," << c.y;

    // A 100 by 100 switch takes clicks at x 10 but not at x 5 or 90.
    EXPECT_FALSE (VOReze_ImageSwitch::hitArea (100, 100).contains (5, 50));
    EXPECT_TRUE (VOReze_ImageSwitch::hitArea (100, 100).contains (10, 50));
    EXPECT_FALSE (VOReze_ImageSwitch::hitArea (100, 100).contains (90, 50));
}

TEST (BadgeGeometry, AreasOfEachControlKind)
{
    // Film strip knob: bounds reduced by a fifth of the width.
    EXPECT_EQ (FilmStripImage::badgeAreaFor (juce::Slider::RotaryVerticalDrag, 100, 100), juce::Rectangle<float> (20, 20, 60, 60));
    // The font is 0.8 of the 60-pixel badge height. A 40 by 100 vertical slider gets a 20-high
    // band from y 40, and inc-dec buttons get no badge.
    EXPECT_FLOAT_EQ (FilmStripImage::badgeFontHeightFor (juce::Slider::RotaryVerticalDrag, { 20, 20, 60, 60 }), 48.0f);
    EXPECT_EQ (FilmStripImage::badgeAreaFor (juce::Slider::LinearVertical, 40, 100), juce::Rectangle<float> (0, 40, 40, 20));
    EXPECT_TRUE (FilmStripImage::badgeAreaFor (juce::Slider::IncDecButtons, 40, 100).isEmpty());

    // Switch: inset by a fifth of the width on every side.
    EXPECT_EQ (SwitchLookAndFeelBase::badgeAreaFor (40, 20), juce::Rectangle<float> (8, 8, 24, 4));

    // Knob look: 72 x 72 on the knob's centre.
    EXPECT_EQ (geometry::rotaryBadgeArea (100, 100), juce::Rectangle<float> (14, 14, 72, 72));
    // The 72 by 72 box sits on the centre: (160 − 72) / 2 = 44, and for the 300 by 100 strip (300
    // − 72) / 2 = 114.
    EXPECT_EQ (geometry::rotaryBadgeArea (160, 160), juce::Rectangle<float> (44, 44, 72, 72));
    EXPECT_EQ (geometry::linearStripBadgeArea (true, false, 300, 100), juce::Rectangle<float> (114, 14, 72, 72));
    // Fader: a box across the fader, 4 pixels in from each side, on the middle of the travel.
    EXPECT_EQ (geometry::faderBadgeArea (60, 20, 260), juce::Rectangle<float> (4, 130, 52, 40));
    EXPECT_EQ (geometry::faderBadgeArea (71, 26, 0), juce::Rectangle<float> (4, 6, 63, 40));

    // Each 19 by 19 cell sits in one corner of the area, the far ones at 35 + 30 − 19 = 46. A 10
    // by 10 area is smaller than a cell, so every cell is the whole area.
    const auto cells = geometry::focusCornerCells ({ 35, 35, 30, 30 });
    EXPECT_EQ (cells[0], juce::Rectangle<int> (35, 35, 19, 19));
    EXPECT_EQ (cells[1], juce::Rectangle<int> (46, 35, 19, 19));
    EXPECT_EQ (cells[2], juce::Rectangle<int> (35, 46, 19, 19));
    EXPECT_EQ (cells[3], juce::Rectangle<int> (46, 46, 19, 19));

    for (const auto& cell : geometry::focusCornerCells ({ 35, 35, 10, 10 }))
        EXPECT_EQ (cell, juce::Rectangle<int> (35, 35, 10, 10));
}

TEST (BadgeGeometry, FontShrinksToFitAndAlwaysEnds)
{
    using Mixin = zandrel::gui::MidiMappable_GUI_Base;

    // With room to spare, the requested height is returned. A very large request is capped at
    // 10000.
    EXPECT_FLOAT_EQ (Mixin::fitBadgeFontHeight ("74", 500.0f, 20.0f), 20.0f);
    EXPECT_FLOAT_EQ (Mixin::fitBadgeFontHeight ("74", 1.0e7f, 50000.0f), 10000.0f);

    // The shrunk font must fit "127" within 12 pixels, measured rounded up, without going below
    // the minimum.
    const auto shrunk = Mixin::fitBadgeFontHeight ("127", 12.0f, 40.0f);
    EXPECT_LT (shrunk, 40.0f);
    EXPECT_GE (shrunk, Mixin::minimumBadgeFontHeight);
    EXPECT_LE (std::ceil (juce::Font (shrunk).getStringWidthFloat ("127")), 12.0f);

    // A control of zero size while learning: the loop stops at the minimum.
    for (const auto width : { 0.0f, -5.0f, 0.5f })
        EXPECT_FLOAT_EQ (Mixin::fitBadgeFontHeight ("--", width, 30.0f), Mixin::minimumBadgeFontHeight) << width;
}

TEST (DecibelFader, TextsReadingsAndMidTravel)
{
    // The text is 20·log10(value) with two decimals and a plus sign above 0 dB: 0.5 gives −6.02
    // and 2.0 gives +6.02. Zero and very small values read "-INF dB".
    const std::pair<double, const char*> texts[] = {
        { 0.0, "-INF dB" },
        { 0.000001, "-INF dB" },
        { 0.001, "-60.00 dB" },
        { 0.2, "-13.98 dB" },
        { 0.5, "-6.02 dB" },
        { 1.0, "0.00 dB" },
        { 2.0, "+6.02 dB" },
    };

    for (const auto& [value, text] : texts)
        EXPECT_EQ (ZD_ModdedComponentWrapper::decibelText (value), juce::String (text)) << value;

    // Reading inverts the formula: −6 gives 10^(−6/20) = 0.501187 and +3 gives 1.412538. Text
    // without digits reads as 0 dB, which is 1.0.
    const std::pair<const char*, double> readings[] = {
        { "-6 dB", 0.501187 },
        { "-20", 0.1 },
        { "-INF dB", 0.0 },
        { "no digits", 1.0 },
        { "+3", 1.412538 },
        { "0.00 dB", 1.0 },
    };

    for (const auto& [text, value] : readings)
        EXPECT_NEAR (ZD_ModdedComponentWrapper::valueFromDecibelText (text), value, 1.0e-6) << text;

    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    // The skew is chosen so that the fader's mid-travel lands on 0.2, about −14 dB.
    slider.setSkewFactor (ZD_ModdedComponentWrapper::decibelSkewFor (0.0, 1.0), false);
    EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), 0.2, 1.0e-9);
}

TEST (XModActivity, AmountOfDepthAndEnvelope)
{
    struct Case
    {
        float depth, env, amount;
    };

    // These cases match depth plus the size of the envelope amount, capped at 1: 0.4 and −0.3 give
    // 0.7, while 0.7 and −0.5 give 1.
    for (const auto& c : { Case { 0.7f, -0.5f, 1.0f }, Case { 0.0f, 0.0f, 0.0f }, Case { 0.4f, -0.3f, 0.7f },
                           Case { 0.0f, -0.25f, 0.25f }, Case { 1.0f, -1.0f, 1.0f }, Case { 0.8f, 0.5f, 1.0f } })
        EXPECT_FLOAT_EQ (VOReze_Slider::xmodAmountFor (c.depth, c.env), c.amount) << c.depth << " " << c.env;
}

TEST (HeaderLook, NumberWithArrowsLayout)
{
    using Look = zandrel::gui::HeaderComponent_LookAndFeel;

    // In an 80 by 36 control, the 10-wide arrows sit at x 65, up at y 9 and down at y 19, each 8
    // high. The text takes the third argument's 20 pixels at x 40, full height.
    const auto layout = Look::rotaryLayoutFor (80, 36, 20.0f);
    EXPECT_EQ (layout.upArea, juce::Rectangle<float> (65, 9, 10, 8));
    EXPECT_EQ (layout.downArea, juce::Rectangle<float> (65, 19, 10, 8));
    EXPECT_EQ (layout.textArea, juce::Rectangle<float> (40, 0, 20, 36));

    // Narrower than the arrow strip: no room for text.
    EXPECT_EQ (Look::rotaryLayoutFor (15, 36, 20.0f).textArea.getWidth(), 0.0f);

    // The shown number drops the fraction toward zero: 12.9 gives "12" and −3.5 gives "-3".
    EXPECT_EQ (Look::rotaryText (12.9), "12");
    EXPECT_EQ (Look::rotaryText (-3.5), "-3");
    EXPECT_EQ (Look::rotaryText (440.0), "440");
}

TEST (AreaDownscale, AThinLineKeepsItsWeightWhereverItFalls)
{
    // A one-pixel white line on black, shrunk to 46 %: wherever it lies, every column (or
    // row) of the result still carries 0.46 of a pixel's light, and none spills past the
    // one or two pixels the line covers.
    for (const auto horizontal : { true, false })
    {
        // The line is moved by 7 pixels each time, so it falls at many offsets relative to the
        // output pixel grid. At a scale of 0.46 it can straddle two output pixels.
        for (int at = 0; at < 100; at += 7)
        {
            juce::Image picture (juce::Image::ARGB, 100, 100, true);
            {
                juce::Graphics g (picture);
                g.fillAll (juce::Colours::black);
                g.setColour (juce::Colours::white);
                g.fillRect (horizontal ? juce::Rectangle<int> (0, at, 100, 1) : juce::Rectangle<int> (at, 0, 1, 100));
            }

            // Shrinks the whole 100 by 100 picture to 46 by 46.
            const auto shrunk = zandrel::gui::downscaleByArea (picture, picture.getBounds(), 46, 46);
            ASSERT_EQ (shrunk.getBounds(), juce::Rectangle<int> (0, 0, 46, 46));

            for (int across = 0; across < 46; ++across)
            {
                float light = 0.0f;
                int lit = 0;
                for (int along = 0; along < 46; ++along)
                {
                    const auto p = horizontal ? shrunk.getPixelAt (across, along) : shrunk.getPixelAt (along, across);
                    // The black fill is opaque, so averaging must keep every output pixel fully
                    // opaque.
                    EXPECT_EQ (p.getAlpha(), 255);
                    light += p.getFloatRed();
                    lit += p.getRed() > 0 ? 1 : 0;
                }
                EXPECT_NEAR (light, 0.46f, 0.01f) << (horizontal ? "row " : "column ") << at;
                EXPECT_LE (lit, 2) << (horizontal ? "row " : "column ") << at;
            }
        }
    }
}

TEST (AreaDownscale, EdgeCases)
{
    juce::Image picture (juce::Image::ARGB, 40, 30, true);
    // The picture is filled with half-transparent white, so averaging any region must give back
    // the same colour.
    picture.clear (picture.getBounds(), juce::Colours::white.withAlpha (0.5f));

    struct Case
    {
        const char* what;
        juce::Rectangle<int> area;
        int width, height;
        juce::Rectangle<int> expected; // empty: a null image
    };

    // An empty area or a zero target size gives a null image. A target no smaller than the area
    // returns the area at its own size, and an area past the picture is clipped to (20, 0, 20, 30)
    // before shrinking to 10 by 15.
    const Case cases[] {
        { "nothing to shrink", {}, 10, 10, {} },
        { "no size", picture.getBounds(), 0, 10, {} },
        { "not smaller: the area as it is", { 10, 5, 20, 20 }, 20, 30, { 0, 0, 20, 20 } },
        { "an area beyond the picture is clipped", { 20, 0, 40, 30 }, 10, 15, { 0, 0, 10, 15 } },
    };

    for (const auto& c : cases)
    {
        const auto shrunk = zandrel::gui::downscaleByArea (picture, c.area, c.width, c.height);
        EXPECT_EQ (shrunk.isValid(), ! c.expected.isEmpty()) << c.what;
        if (shrunk.isValid())
        {
            EXPECT_EQ (shrunk.getBounds(), c.expected) << c.what;
            // Half-transparent white averages to itself, premultiplied colours included.
            EXPECT_NEAR (shrunk.getPixelAt (0, 0).getFloatAlpha(), 0.5f, 0.01f) << c.what;
            // Red near 255 shows that the colour is not left darkened by premultiplied alpha.
            EXPECT_GE (shrunk.getPixelAt (0, 0).getRed(), 250) << c.what;
        }
    }
}
