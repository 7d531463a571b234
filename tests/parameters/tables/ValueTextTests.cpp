/*
 * Checks the text shown for percentage and decibel values and the reading of typed text back into
 * values. Each formatter is tested on fixed cases and then paired with its reader over a sweep, so
 * that a value shown and read back lands within the rounding of its two decimals. Texts that hold
 * no number must read as NaN, and the volume curve's silence must survive as exactly 0.
 */
#include "parameters/ScalingFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace S = ScalingFunctions;

namespace
{
// Marks a case expected to read as no value; it is compared with std::isnan, since NaN never
// equals itself.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (PercentageText, ShowsFractionsAsPercentRoundedToHundredths)
{
    // 0.123456 shows as 12.35 because 12.3456 rounds to two decimals, and ±0.00004 is ±0.004 %,
    // which rounds away and shows without a minus sign.
    const std::pair<float, const char*> cases[] = {
        { 0.5f, "50 %" },
        { 0.123456f, "12.35 %" },
        { 0.33333f, "33.33 %" },
        { -0.25f, "-25 %" },
        { 0.0f, "0 %" },
        { 1.0f, "100 %" },
        { 0.00004f, "0 %" },
        { -0.00004f, "0 %" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (S::getPercentageString (value, 0), juce::String (text)) << value;

    // The maximum length is not applied to percentages.
    EXPECT_EQ (S::getPercentageString (0.123456f, 3), "12.35 %");
}

TEST (PercentageText, ReadsTheNumberBeforeThePercentSign)
{
    // A text without a number names no value (NaN), which leaves a parameter as it is.
    const std::pair<const char*, float> cases[] = {
        { "50 %", 0.5f },
        { "33.33 %", 0.3333f },
        { "-25 %", -0.25f },
        { "12.35", 0.1235f },
        { "  7.5%", 0.075f },
        { "abc", notANumber },
        { "", notANumber },
        { "nan %", 0.0f },
        { "inf %", 0.0f },
        { "info %", notANumber },
        { "-1e999 %", 0.0f },
    };

    // "nan %", "inf %" and "-1e999 %", which overflows a float, read as 0 rather than NaN, while
    // "info %" is not taken as infinity and reads as no value.
    for (const auto& [text, value] : cases)
    {
        const auto read = S::getPercentageValueFromString (text);

        if (std::isnan (value))
            EXPECT_TRUE (std::isnan (read)) << text << " reads " << read;
        else
            EXPECT_FLOAT_EQ (read, value) << text;
    }
}

TEST (PercentageText, EveryShownValueReadsBackToWithinItsRounding)
{
    for (int i = -200; i <= 200; ++i)
    {
        // The 0.000013 offset keeps the values off the two-decimal grid, so every point is really
        // rounded; the bound is half of 0.01 %, i.e. 0.00005, plus float slack.
        const auto value = (float) i / 200.0f + 0.000013f;
        const auto back = S::getPercentageValueFromString (S::getPercentageString (value, 0));
        EXPECT_NEAR (back, value, 0.00005f + 1.0e-6f) << value;
    }
}

TEST (DecibelText, ShowsLevelsInDecibelsWithSilenceAsMinusInfinity)
{
    // 20 × log10 (0.5) = −6.0206, which shows as -6.02 dB; levels of 1e-6, at or below 0, and NaN
    // all show as -INF.
    const std::pair<float, const char*> cases[] = {
        { 1.0f, "+0.00 dB" },
        { 0.5f, "-6.02 dB" },
        { 0.25f, "-12.04 dB" },
        { 2.0f, "+6.02 dB" },
        { 0.0f, "-INF dB" },
        { 1.0e-6f, "-INF dB" },
        { -0.5f, "-INF dB" },
        { notANumber, "-INF dB" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (S::decibelStringFromValue (value, 0), juce::String (text)) << value;
}

TEST (DecibelText, ReadsDecibelsBackAsALinearLevel)
{
    // -6.02 dB reads as 10^(−6.02 / 20) ≈ 0.500035, hence 0.50003 and not 0.5.
    const std::pair<const char*, float> cases[] = {
        { "-6.02 dB", 0.50003f },
        { "+0.00 dB", 1.0f },
        { "0", 1.0f },
        { "-20dB", 0.1f },
        { "  -40 db", 0.01f },
        { "-INF dB", 0.0f },
        { "-inf", 0.0f },
    };

    for (const auto& [text, value] : cases)
        EXPECT_NEAR (S::valueFromDecibelString (text), value, 1.0e-5f) << text;
}

TEST (DecibelText, TextsWithoutALevelNameNoLevelNotFullLevel)
{
    // Reading no number as 0 dB would turn the output up to full level; such a text names no
    // value (NaN), which leaves a parameter as it is.
    for (const auto* text : { "", "dB", "abc", "nan dB", " - dB", "info dB", "-info" })
        EXPECT_TRUE (std::isnan (S::valueFromDecibelString (text))) << text << " reads " << S::valueFromDecibelString (text);

    // +INF dB reads as a finite level, large enough that the volume curve normalises it to its
    // end, 1.
    const auto huge = S::valueFromDecibelString ("+INF dB");
    EXPECT_TRUE (std::isfinite (huge));
    EXPECT_EQ (S::normaliseVolume (0.0f, 1.0f, huge), 1.0f);
}

TEST (DecibelText, SilenceSurvivesTheTripThroughItsTextAndTheVolumeCurve)
{
    // denormaliseVolume at 0 gives the level that shows as -INF dB, and reading that text back
    // must give exactly 0, not a small level that normalises above 0.
    const auto text = S::decibelStringFromValue (S::denormaliseVolume (0.0f, 1.0f, 0.0f), 0);
    const auto level = S::valueFromDecibelString (text);

    EXPECT_EQ (level, 0.0f) << text;
    EXPECT_EQ (S::normaliseVolume (0.0f, 1.0f, level), 0.0f);
}

TEST (DecibelText, EveryShownLevelReadsBackToWithinItsRounding)
{
    // Two decimals of a decibel are a level ratio of 10^(0.005 / 20).
    const auto tolerance = std::pow (10.0f, 0.005f / 20.0f) - 1.0f + 1.0e-6f;

    for (int i = 1; i <= 200; ++i)
    {
        const auto value = S::denormaliseVolume (0.0f, 1.0f, (float) i / 200.0f);

        if (value < 1.0e-5f) // shown as -INF dB
            continue;

        const auto back = S::valueFromDecibelString (S::decibelStringFromValue (value, 0));
        EXPECT_NEAR (back / value, 1.0f, tolerance) << value;
    }
}
