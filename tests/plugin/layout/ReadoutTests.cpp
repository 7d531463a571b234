// Every host parameter's readout over its whole travel, as hosts, the value pop-up and the
// parameter displays show it: a number is followed by its unit after a space, times read in
// lower-case seconds, the digits shown are ones a musician can set, and every readout, names
// included, typed back gives the same readout.

#include "LayoutTestSupport.h"

#include "parameters/ParameterIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>

namespace
{
using vellix::test::LayoutFixture;

/** A readout that is a plain number, with or without a unit: "50.3 %", "-6.02 dB", "3.43 s",
    "16000". Names, beat fractions, notes and "-INF dB" are not. */
struct NumberReadout
{
    double number;
    int decimals;
    juce::String gap; // between the number and the unit
    juce::String unit;
};

std::optional<NumberReadout> numberIn (const juce::String& text)
{
    static const std::regex pattern (R"(^([+-]?[0-9]+)(?:\.([0-9]+))?( *)([A-Za-z%]*)$)");
    std::smatch match;
    const auto s = text.toStdString();

    if (! std::regex_match (s, match, pattern))
        return std::nullopt;

    const auto digits = match[1].str() + (match[2].matched ? "." + match[2].str() : std::string());
    return NumberReadout { std::stod (digits), (int) match[2].length(), match[3].str(), match[4].str() };
}

// Texts whose form the instrument fixes: the glide and the free LFO frequency carry their unit
// without a space ("0.4S", "0.5Hz"), and these times read in capital seconds ("0.5 S").
const std::map<juce::String, juce::String> unitWithoutSpace { { ParameterIDs::Portamento, "S" }, { ParameterIDs::LFOFreq, "Hz" } };
const std::set<juce::String> capitalSeconds { ParameterIDs::Portamento, ParameterIDs::PPCLfoRate, ParameterIDs::ReverbPreDelay,
                                              ParameterIDs::DelayTimeL, ParameterIDs::DelayTimeR };

struct ReadoutSetting
{
    const char* what;
    bool synced;
};

class Readouts : public ::testing::TestWithParam<ReadoutSetting>, protected LayoutFixture
{
protected:
    void SetUp() override
    {
        const auto synced = GetParam().synced;

        for (auto* unit : { &performanceUnit, &lfoUnit, &xmodUnit, &delayUnit })
        {
            unit->set_tempo (120.0);
            unit->set_is_synced (synced);
        }

        for (const auto* id : { &ParameterIDs::LFOSync, &ParameterIDs::DelaySync, &ParameterIDs::PPCSync, &ParameterIDs::XModSync })
            setPlain (*id, synced ? 1.0f : 0.0f);
    }
};

TEST_P (Readouts, NumbersCarryTheirUnitAfterASpaceAndOnlyDigitsAMusicianCanSet)
{
    constexpr double fineMove = 0.001; // a slow drag of a knob, a host's automation lane
    int numbersSeen = 0;

    for (auto* hostParameter : host->getParameters())
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (hostParameter);
        const auto id = p.getParameterID();

        std::vector<float> positions { p.getDefaultValue() };

        for (int i = 0; i <= 20; ++i)
            positions.push_back ((float) i / 20.0f);

        for (const auto n : positions)
        {
            const auto text = p.getText (n, 0);
            const auto readout = numberIn (text);

            if (! readout)
                continue;

            ++numbersSeen;
            SCOPED_TRACE (id + " at " + juce::String (n) + ": \"" + text + "\"");

            if (readout->unit.isNotEmpty())
            {
                const auto fixedForm = unitWithoutSpace.find (id);
                const auto withoutSpace = fixedForm != unitWithoutSpace.end() && fixedForm->second == readout->unit;
                EXPECT_EQ (readout->gap, withoutSpace ? "" : " ") << "the unit follows its number after a space";
            }

            if (readout->unit.equalsIgnoreCase ("s") || readout->unit.equalsIgnoreCase ("ms"))
                EXPECT_EQ (readout->unit, capitalSeconds.count (id) > 0 ? readout->unit.toUpperCase() : readout->unit.toLowerCase());

            // The last digit shown must be one a fine move can set: it moves the readout by
            // less than eight units of that digit.
            if (readout->decimals > 0)
            {
                const auto other = n + fineMove <= 1.0 ? n + (float) fineMove : n - (float) fineMove;
                const auto neighbour = numberIn (p.getText (other, 0));

                if (neighbour && neighbour->unit == readout->unit)
                    EXPECT_LT (std::abs (neighbour->number - readout->number), 8.0 * std::pow (10.0, -readout->decimals))
                        << "a fine move reads \"" << p.getText (other, 0) << "\"";
            }

            // Typed back, the readout sets a value that reads the same.
            EXPECT_EQ (p.getText (p.getValueForText (text), 0), text) << "typed back";
        }
    }

    EXPECT_GT (numbersSeen, 1000);
}

// Names, beat fractions and notes too: every step of a stepped parameter, and positions along
// a continuous one. A stepped parameter's text reads back in any letter case.
TEST_P (Readouts, EveryShownTextTypedBackGivesTheShownValue)
{
    juce::StringArray mismatches;

    for (auto* hostParameter : host->getParameters())
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (hostParameter);
        const auto discrete = p.isDiscrete();
        const auto steps = discrete ? p.getNumSteps() : 5;

        for (int step = 0; step < steps; ++step)
        {
            const auto n = (float) step / (float) (steps - 1);
            const auto text = p.getText (n, 0);
            const auto typings = discrete ? juce::StringArray { text, text.toUpperCase(), text.toLowerCase() } : juce::StringArray { text };

            for (const auto& typed : typings)
            {
                const auto read = p.getValueForText (typed);

                if (p.getText (read, 0) != text || (discrete && juce::roundToInt (read * (float) (steps - 1)) != step))
                    mismatches.add (p.getParameterID() + " at " + juce::String (n) + " shows \"" + text + "\"; typed \"" + typed
                                    + "\" it shows \"" + p.getText (read, 0) + "\"");
            }
        }
    }

    EXPECT_TRUE (mismatches.isEmpty()) << mismatches.size() << " texts read back as another value:\n"
                                       << mismatches.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (TimeUnits, Readouts, ::testing::Values (ReadoutSetting { "Free", false }, ReadoutSetting { "Synced", true }),
                          [] (const auto& info)
                          { return std::string (info.param.what); });

//==============================================================================
struct KnownReadout
{
    const char* id;
    float value;
    const char* text;
};

TEST (Readouts, ShowTheirUnitsAndSettableDigits)
{
    LayoutFixture layout;

    for (auto* unit : { &layout.performanceUnit, &layout.lfoUnit, &layout.xmodUnit, &layout.delayUnit })
        unit->set_is_synced (false);

    const KnownReadout rows[] = {
        { "VCFFreqLfoFadeIn", 6.857f, "3.43 s" }, // 3.42844 s
        { "VCFFreqLfoRate", 1.0f, "0.5 s" },
        { "VCFFreqEnvSusTime", 2.072f, "1.04 s" },
        { "DelayFeedback", 0.38f, "38 %" },
        { "DelayFeedback", 0.5033f, "50.3 %" },
        { "VCFResonance", 0.123456f, "12.3 %" },
        { "VCFFreqLfoDepth", 0.5033f, "50.3 %" },
        { "OutputAmp", 1.0f, "+0.00 dB" },
        { "OutputAmp", 0.5f, "-6.02 dB" },
        { "OutputAmp", 0.00186f, "-55 dB" }, // a fine move there is most of a decibel
        { "OutputAmp", 0.02f, "-34.0 dB" },
        { "OutputAmp", 0.0f, "-INF dB" },
        { "VCFFreq", 16000.0f, "16000" },
        { "VCFFreq", 1234.5678f, "1235" },
        { "ReverbMix", 0.123456f, "0.123" },
        { "Portamento", 0.4f, "0.4S" },
        { "LFOFreq", 0.634928f, "0.635Hz" },
        { "DelayTimeL", 1.0f, "0.5 S" },
        { "DelayTimeL", 0.03125f, "0.0156 S" },
        { "DelayTimeR", 1.9f, "0.95 S" },
        { "PPCLfoRate", 1.0f, "0.5 S" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (layout.textOf (row.id, row.value), row.text) << row.id << " " << row.value;
}
} // namespace
