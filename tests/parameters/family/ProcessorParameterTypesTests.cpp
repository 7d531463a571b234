// Host parameter classes: ranges, defaults, texts, the lock and the restore flag.
#include "FamilyTestSupport.h"

#include "parameters/ModulatorParameterFloat.h"
#include "parameters/ModulatorParameterInt.h"
#include "parameters/ProcessorParameterGroup.h"
#include "parameters/TimebaseProcessorParameterFloat.h"
#include "parameters/TypedNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zandrel;
using namespace vellix::test;

namespace
{
// Wraps any of the parameter kinds to count valueChanged calls and keep the last typed value
// passed, so the tests can see what a store reports.
template <typename Base, typename T>
struct Recording : Base
{
    using Base::Base;
    void valueChanged (T v) override
    {
        ++calls;
        last = v;
    }
    int calls = 0;
    T last {};
};

using RecordingFloat = Recording<ProcessorParameterFloat, float>;
using RecordingInt = Recording<ProcessorParameterInt, int>;
using RecordingBool = Recording<ProcessorParameterBool, bool>;
} // namespace

TEST (ProcessorParameterFloat, StoresPlainValuesAndReportsTheUnboundedStepCount)
{
    // Range 0 to 2 with interval 0.5 and default 1.0, which is normalised 0.5.
    RecordingFloat p ("Cutoff", "Cutoff", { 0.0f, 2.0f, 0.5f }, 1.0f, "Hz", juce::AudioProcessorParameter::genericParameter, nullptr, nullptr);

    EXPECT_EQ (p.getParameterID(), "Cutoff");
    EXPECT_EQ (p.getVersionHint(), 1);
    EXPECT_EQ (p.getLabel(), "Hz");
    EXPECT_FLOAT_EQ (p.getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ (p.getValue(), 0.5f);
    EXPECT_TRUE (p.isAutomatable());
    EXPECT_FALSE (p.isDiscrete());

    // Whatever the interval, the host sees a continuous parameter.
    EXPECT_EQ (p.getNumSteps(), std::numeric_limits<int>::max());

    // Stored snapped to the interval, reported to valueChanged as stored.
    p.setValue (0.6f); // 1.2 -> 1.0
    // 0.6 of 0 to 2 is 1.2, which snaps to the interval as 1.0.
    EXPECT_FLOAT_EQ (p.get(), 1.0f);
    p.setValue (0.9f); // 1.8 -> 2.0
    EXPECT_FLOAT_EQ (p.get(), 2.0f);
    // Each setValue reports once, and the value reported is the snapped one.
    EXPECT_EQ (p.calls, 2);
    EXPECT_FLOAT_EQ (p.last, 2.0f);
}

TEST (ProcessorParameterFloat, DefaultTextFollowsTheIntervalAndMaximumLength)
{
    struct Case
    {
        float interval;
        int places;
    };

    // Places follow the interval: 0.5 needs one, 0.25 and 0.01 need two, and whole intervals need
    // none. An interval of 0 falls back to seven places.
    for (const auto& c : { Case { 0.0f, 7 }, Case { 1.0f, 0 }, Case { 5.0f, 0 }, Case { 0.5f, 1 },
                           Case { 0.01f, 2 }, Case { 0.25f, 2 }, Case { 0.001f, 3 } })
        EXPECT_EQ (ProcessorParameterFloat::decimalPlacesForInterval (c.interval), c.places) << "interval " << c.interval;

    auto p = makeFloat ("Amount", 0.0f, 1.0f, 0.0f, 0.01f);
    // A length of 0 puts no limit on the text; a limit of 3 cuts "0.25" to "0.2".
    EXPECT_EQ (p->getText (0.25f, 0), "0.25");
    EXPECT_EQ (p->getText (0.25f, 3), "0.2");
    EXPECT_FLOAT_EQ (p->getValueForText ("0.75"), 0.75f);
    // Trailing text makes the reading fail, and the current value comes back unchanged.
    EXPECT_FLOAT_EQ (p->getValueForText ("0.75 and more"), p->getValue()); // no value from a part of the text

    auto coarse = makeFloat ("Steps", 0.0f, 10.0f, 0.0f, 1.0f);
    // On 0 to 10 with interval 1, 0.3 is plain 3, shown with no decimals.
    EXPECT_EQ (coarse->getText (0.3f, 0), "3");
}

TEST (ProcessorParameterFloat, AShortenedTextKeepsItsWholeDigitsAndNeverEndsInAPoint)
{
    // The value pop-up asks for six characters: a cutoff of 16000.0 must not read "16000." or
    // lose a digit.
    struct Case
    {
        const char* text;
        int length;
        const char* shown;
    };

    // Digits before the point are never cut, even past the length, and a cut that would leave a
    // trailing point drops the point too. "1234567.5" keeps all seven whole digits.
    for (const auto& c : { Case { "16000.0", 6, "16000" }, Case { "1234567.5", 6, "1234567" }, Case { "123456.5", 6, "123456" },
                           Case { "0.1234567", 6, "0.1234" }, Case { "-0.5", 6, "-0.5" }, Case { "440.25", 4, "440" } })
        EXPECT_EQ (ProcessorParameterFloat::shortenedNumber (c.text, c.length), juce::String (c.shown)) << c.text;

    auto cutoff = makeFloat ("Cutoff", 16.0f, 16000.0f, 16000.0f, 0.1f);
    // Normalised 1 is plain 16000, written "16000.0" with the one decimal an interval of 0.1
    // gives; six characters leave "16000".
    EXPECT_EQ (cutoff->getText (1.0f, 6), "16000");
}

TEST (ProcessorParameterFloat, UsesTheTextFunctionsItIsGiven)
{
    // The given functions replace the default text both ways: 0.25 is shown as "25 %", and "40 %"
    // reads back through getDoubleValue as 40 / 100.
    ProcessorParameterFloat p ("Gain", "Gain", { 0.0f, 1.0f }, 0.5f, "", juce::AudioProcessorParameter::genericParameter,
                               [] (float v, int) { return juce::String (v * 100.0f) + " %"; },
                               [] (const juce::String& t) { return (float) t.getDoubleValue() / 100.0f; });

    EXPECT_EQ (p.getText (0.25f, 0), "25 %");
    EXPECT_FLOAT_EQ (p.getValueForText ("40 %"), 0.4f);
}

TEST (ProcessorParameterInt, SnapsHalvesToEvenAndCutsTextValuesTowardZero)
{
    // Range 0 to 9 with default 3, which is normalised 3/9.
    RecordingInt p ("Shape", "Shape", 0, 9, 3, "", nullptr, nullptr);

    // Ten steps, one for each whole value from 0 to 9.
    EXPECT_EQ (p.getNumSteps(), 10);
    EXPECT_TRUE (p.isDiscrete());
    EXPECT_FALSE (p.isBoolean());
    EXPECT_FLOAT_EQ (p.getNormalisableRange().interval, 1.0f);
    EXPECT_FLOAT_EQ (p.getDefaultValue(), 3.0f / 9.0f);
    EXPECT_EQ (p.get(), 3);

    EXPECT_EQ (p.getText (0.6f, 0), "5"); // 5.4 snaps to 5
    // 0.5 of 9 is 4.5, which goes to the even neighbour 4, not to 5.
    EXPECT_EQ (p.getText (0.5f, 0), "4"); // 4.5 goes to the even neighbour

    p.setValue (0.5f);
    EXPECT_EQ (p.get(), 4);
    EXPECT_EQ (p.last, 4);

    EXPECT_FLOAT_EQ (p.getValueForText ("7"), 7.0f / 9.0f);
    EXPECT_FLOAT_EQ (p.getValueForText ("7 steps"), p.getValue()); // no value from a part of the text
    // 42 lies past the maximum 9 and is clamped to normalised 1.
    EXPECT_FLOAT_EQ (p.getValueForText ("42"), 1.0f); // clamped to the range
}

TEST (TypedNumbers, ReadsTheLeadingInteger)
{
    struct Case
    {
        const char* text;
        std::optional<int> value;
    };

    // Leading spaces are skipped, a sign must touch its digits, anything after the digits is
    // ignored, and an overflow saturates at the int maximum.
    for (const auto& c : { Case { "12", 12 }, Case { "  7x", 7 }, Case { "-3", -3 }, Case { "+4", 4 }, Case { "abc", std::nullopt },
                           Case { "", std::nullopt }, Case { "- 5", std::nullopt }, Case { "99999999999", std::numeric_limits<int>::max() } })
        EXPECT_EQ (TypedNumbers::readLeadingInteger (c.text), c.value) << "'" << c.text << "'";
}

// The whole text names the amount, or nothing does: no number is read from a part of it.
TEST (TypedNumbers, AnAmountIsTheWholeText)
{
    struct Case
    {
        const char* text;
        std::optional<double> number;
        const char* unit;
        bool musical;
        bool note = false;
    };

    // Units come back lower-cased. A dotted note multiplies by 1.5 and a triplet by 2/3: "16TH t"
    // is 1/16 × 2/3 = 1/24. "8." is plain 8 because the point is taken as its decimal point. "0T",
    // "1/0" and "0th" give no amount.
    const Case cases[] = {
        { "-6.5 dB", -6.5, "db", false },
        { " 1.5e3Hz ", 1500.0, "hz", false },
        { ".5", 0.5, "", false },
        { "1k4", 1.4, "k", false },
        { "1k4 Hz", 1.4, "khz", false },
        { "25%", 25.0, "%", false },
        { "250 ms", 250.0, "ms", false },
        { "1/4", 0.25, "", true },
        { "1 1/2 Beats", 1.5, "beats", true },
        { " 1 / 16 . ", 1.5 / 16.0, "", true, true }, // dotted or triplet, a fraction is a note
        { "1/4 t", 0.25 * 2.0 / 3.0, "", true, true },
        { "1/4T", 0.25 * 2.0 / 3.0, "", true, true },
        { "1/4 tempo", 0.25, "tempo", true },
        { "8th", 0.125, "", true, true },
        { "16TH t", 1.0 / 24.0, "", true, true },
        { "8thT", 1.0 / 12.0, "", true, true },
        { "32nd.", 1.5 / 32.0, "", true, true },
        { "8T", 1.0 / 12.0, "", true, true }, // a whole number marked triplet is a note
        { "16 t", 1.0 / 24.0, "", true, true },
        { "8.", 8.0, "", false }, // but a point after it is its decimal point
        { "8 Tb", 8.0, "tb", false },
        { "0T", std::nullopt, "", false },
        { "8.5T", 8.5, "t", false },
        { "-1/4", -0.25, "", true },
        { "4x4", std::nullopt, "", false },
        { "1/", std::nullopt, "", false },
        { "1/0", std::nullopt, "", false },
        { "8 1/", std::nullopt, "", false },
        { "1/2.5", std::nullopt, "", false },
        { "0th", std::nullopt, "", false },
        { "60abc1", std::nullopt, "", false },
        { "1 2", std::nullopt, "", false },
        { "abc", std::nullopt, "", false },
        { "inf", std::nullopt, "", false },
        { "", std::nullopt, "", false },
    };

    for (const auto& c : cases)
    {
        const auto amount = TypedNumbers::readAmount (c.text);
        // This is a fatal assertion, so the unwrapping below never touches an empty optional.
        ASSERT_EQ (amount.has_value(), c.number.has_value()) << "'" << c.text << "'";

        if (! amount)
            continue;

        EXPECT_NEAR (amount->number, *c.number, 1.0e-12) << "'" << c.text << "'";
        EXPECT_EQ (amount->unit, juce::String (c.unit)) << "'" << c.text << "'";
        EXPECT_EQ (amount->musical, c.musical) << "'" << c.text << "'";
        EXPECT_EQ (amount->note, c.note) << "'" << c.text << "'";
    }
}

// A comma followed by three digits, after one to three digits that do not start with 0,
// groups thousands; any other comma between digits is the decimal point. One group with no
// decimals after it could be meant either way.
TEST (TypedNumbers, CommasGroupThousandsOrMarkTheDecimalPoint)
{
    struct Case
    {
        const char* typed;
        const char* text;
        std::optional<std::pair<double, double>> eitherWay; // as thousands, as a decimal
        const char* withNumberTwo = "";
    };

    // The thousands and decimal readings both hold the magnitude without its sign, while
    // withNumber keeps the sign: "-2,500s" gives 2500 or 2.5, and "-2s" with 2. A leading 0, four
    // or more digits before the comma or other than three after it makes the comma decimal. Text
    // it cannot read stays as typed.
    const Case cases[] = {
        { "1,000 Hz", "1000 Hz", std::pair { 1000.0, 1.0 }, "2 Hz" },
        { "-2,500s", "-2500s", std::pair { 2500.0, 2.5 }, "-2s" },
        { "1,000,000", "1000000", std::nullopt },
        { "12,000.5 Hz", "12000.5 Hz", std::nullopt },
        { "0,25 s", "0.25 s", std::nullopt },
        { "-6,5 dB", "-6.5 dB", std::nullopt },
        { "2,5 kHz", "2.5 kHz", std::nullopt },
        { "0,250", "0.250", std::nullopt },
        { "1000,000", "1000.000", std::nullopt },
        { "1,5000", "1.5000", std::nullopt },
        { "1,5,3", "1,5,3", std::nullopt },
        { "0, 25", "0, 25", std::nullopt },
        { "0.1,000", "0.1,000", std::nullopt },
        { "0.12,500", "0.12,500", std::nullopt },
        { "1,000 1,000", "1000 1000", std::pair { 1000.0, 1.0 }, "2 1000" },
        { "abc", "abc", std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto reading = TypedNumbers::readCommas (c.typed);
        EXPECT_EQ (reading.text, juce::String (c.text)) << "'" << c.typed << "'";
        ASSERT_EQ (reading.eitherWay.has_value(), c.eitherWay.has_value()) << "'" << c.typed << "'";

        if (! c.eitherWay)
            continue;

        EXPECT_EQ (reading.eitherWay->asThousands, c.eitherWay->first) << "'" << c.typed << "'";
        EXPECT_EQ (reading.eitherWay->asDecimal, c.eitherWay->second) << "'" << c.typed << "'";
        EXPECT_EQ (reading.withNumber (2.0), juce::String (c.withNumberTwo)) << "'" << c.typed << "'";
    }
}

TEST (ProcessorParameterBool, ReadsWordsAndNumbersAndStoresHalfAsOn)
{
    struct Case
    {
        const char* text;
        std::optional<bool> on;
    };

    // Words are matched in any case, and any nonzero number reads as on. A number with trailing
    // text, as in "2abc", reads as neither.
    for (const auto& c : { Case { "YES", true }, Case { "True", true }, Case { "on", true }, Case { "OFF", false },
                           Case { "no", false }, Case { "2", true }, Case { "0", false }, Case { "abc", std::nullopt },
                           Case { "2abc", std::nullopt } })
        EXPECT_EQ (ProcessorParameterBool::readOnOff (c.text), c.on) << c.text;

    RecordingBool p ("Sync", "Sync", false, "", nullptr, nullptr);
    EXPECT_EQ (p.getNumSteps(), 2);
    EXPECT_TRUE (p.isDiscrete());
    EXPECT_TRUE (p.isBoolean());
    EXPECT_FLOAT_EQ (p.getDefaultValue(), 0.0f);
    EXPECT_EQ (p.getText (0.0f, 0), "Off");
    // 0.5 is shown as On, the same side it is stored on below.
    EXPECT_EQ (p.getText (0.5f, 0), "On");
    EXPECT_FLOAT_EQ (p.getValueForText ("yes"), 1.0f);

    // A stored half becomes exactly 1.
    p.setValue (0.5f);
    EXPECT_FLOAT_EQ (p.getValue(), 1.0f);
    EXPECT_TRUE (p.last);
}

// A name shown for a value reads back as that value in any letter case; other text keeps the
// reading the parameter was given (a bare number stays the value it names).
TEST (ProcessorParameterTypes, ShownNamesReadBackAsTheirValue)
{
    // Mode's names are indexed by the whole value 0 to 3, so "Legato" is 1, normalised 1/3.
    ProcessorParameterInt mode (
        "Mode", "Mode", 0, 3, 0, "", [] (int v, int)
        { return juce::StringArray { "Mono", "Legato", "Duo", "Poly" }[v]; },
        nullptr);
    ProcessorParameterBool noise (
        "Noise", "Noise", false, "", [] (bool white, int)
        { return white ? "White" : "Pink"; },
        nullptr);

    struct Case
    {
        const char* text;
        float modeValue, noiseValue;
    };

    // Names match after trimming and in any case. "2" is not a name, so Mode reads it as the value
    // 2 and the switch reads it as on. Text that names nothing, such as "on" for Mode or "" for
    // both, leaves the value at its 0.
    for (const auto& c : { Case { "Legato", 1.0f / 3.0f, 0.0f }, Case { "duo", 2.0f / 3.0f, 0.0f }, Case { " POLY ", 1.0f, 0.0f },
                           Case { "White", 0.0f, 1.0f }, Case { "pink", 0.0f, 0.0f }, Case { "2", 2.0f / 3.0f, 1.0f },
                           Case { "on", 0.0f, 1.0f }, Case { "", 0.0f, 0.0f } })
    {
        EXPECT_FLOAT_EQ (mode.getValueForText (c.text), c.modeValue) << "'" << c.text << "'";
        EXPECT_FLOAT_EQ (noise.getValueForText (c.text), c.noiseValue) << "'" << c.text << "'";
    }
}

/** A float "F" from 0 to 1, an int "I" from 0 to 4 and a switch "B". */
static juce::AudioProcessorValueTreeState::ParameterLayout oneOfEachKind (float floatDefault, int intDefault, bool boolDefault)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloat ("F", 0.0f, 1.0f, floatDefault), makeInt ("I", 0, 4, intDefault), makeBool ("B", boolDefault));
    return layout;
}

TEST (ProcessorParameterTypes, LockedParametersRefuseEveryNewValue)
{
    HostProcessor host (oneOfEachKind (0.25f, 1, false));

    for (const auto* id : { "F", "I", "B" })
    {
        auto& p = host.parameter (id);
        const auto before = p.getValue();

        ProcessorParameterBase::from (&p)->locked = true;
        EXPECT_TRUE (ProcessorParameterBase::isLocked (&p));

        // Both the plain store and the host-notifying path are refused.
        p.setValue (1.0f);
        p.setValueNotifyingHost (1.0f);
        EXPECT_FLOAT_EQ (p.getValue(), before) << id;

        ProcessorParameterBase::from (&p)->locked = false;
        p.setValueNotifyingHost (1.0f);
        EXPECT_FLOAT_EQ (p.getValue(), 1.0f) << id;
    }
}

TEST (ProcessorParameterTypes, NonFiniteValuesAndTextsChangeNothing)
{
    // The switch starts on, so for all three kinds an ignored infinity stays apart from what an
    // accepted one would store.
    HostProcessor host (oneOfEachKind (0.25f, 1, true));

    constexpr auto inf = std::numeric_limits<float>::infinity();

    for (const auto* id : { "F", "I", "B" })
    {
        auto& p = host.parameter (id);
        const auto before = p.getValue();

        for (const auto v : { std::numeric_limits<float>::quiet_NaN(), inf, -inf })
        {
            p.setValueNotifyingHost (v);
            EXPECT_FLOAT_EQ (p.getValue(), before) << id << " set to " << v;
        }

        for (const auto* text : { "nan", "NaN dB", " -nan" })
            EXPECT_FLOAT_EQ (p.getValueForText (text), before) << id << " read from " << text;
    }
}

// Whatever a parameter's own reader makes of it, a typed infinity is the end of the range it
// names: the readers of the whole-number, on/off and plain-number kinds would each read "inf"
// differently (as 0, as off, as no change).
TEST (ProcessorParameterTypes, TypedInfinitiesGiveTheEndOfTheRangeTheyName)
{
    // The layout is built in a lambda called on the spot. Gain's own reader turns decibels into a
    // gain through 10^(dB/20).
    HostProcessor host ([]
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (makeFloat ("F", 16.0f, 16000.0f, 16000.0f), makeInt ("I", 1, 6, 6), makeBool ("B", false));
        layout.add (std::make_unique<ProcessorParameterFloat> ("Gain", "Gain", juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f, "",
                                                               juce::AudioProcessorParameter::genericParameter, nullptr,
                                                               [] (const juce::String& text)
                                                               { return (float) std::pow (10.0, text.getDoubleValue() / 20.0); }));
        return layout;
    }());

    struct Typing
    {
        const char* text;
        float normalised;
    };

    for (const auto* id : { "F", "I", "B", "Gain" })
    {
        // Every spelling of −∞ gives normalised 0 and every +∞ gives 1, whatever the kind's own
        // reader would have made of it.
        for (const auto& typing : { Typing { "-inf", 0.0f }, Typing { "-INF dB", 0.0f }, Typing { " -Infinity", 0.0f },
                                    Typing { "inf", 1.0f }, Typing { "+INF", 1.0f }, Typing { "inf dB", 1.0f } })
            EXPECT_FLOAT_EQ (host.parameter (id).getValueForText (typing.text), typing.normalised) << id << " read from " << typing.text;
    }
}

// Only the words inf, infinity and nan name a non-finite value; a text that names no value in
// a kind's own reading ("info", "abc", "") leaves every kind as it is, and a comma between
// digits is the decimal point.
TEST (ProcessorParameterTypes, OnlyTextsNamingAValueChangeIt)
{
    HostProcessor host (oneOfEachKind (0.0f, 0, false));

    for (const auto* id : { "F", "I", "B" })
    {
        auto& p = host.parameter (id);
        // The values are moved off 0 first. before is read back after the store, so it holds what
        // each kind actually kept from 0.75.
        p.setValueNotifyingHost (0.75f);
        const auto before = p.getValue();

        for (const auto* text : { "", "  ", "abc", "info", "-info", "Infinite", "nano", "-", ".", "x1", "maybe" })
            EXPECT_FLOAT_EQ (p.getValueForText (text), before) << id << " read from \"" << text << "\"";

        for (const auto* text : { "-infinity", "-INF dB", " -Inf " })
            EXPECT_FLOAT_EQ (p.getValueForText (text), 0.0f) << id << " read from \"" << text << "\"";

        for (const auto* text : { "INFINITY", "+inf %", "inf" })
            EXPECT_FLOAT_EQ (p.getValueForText (text), 1.0f) << id << " read from \"" << text << "\"";
    }

    EXPECT_FLOAT_EQ (host.parameter ("F").getValueForText ("0,25"), 0.25f);
    // A space after the comma leaves no number, so F keeps the 0.75 set above.
    EXPECT_FLOAT_EQ (host.parameter ("F").getValueForText ("0, 25"), host.parameter ("F").getValue()); // no decimal comma: no number
    // 2.9 rounds to 3, which is 0.75 on I's range of 0 to 4.
    EXPECT_FLOAT_EQ (host.parameter ("I").getValueForText ("2,9"), host.parameter ("I").convertTo0to1 (3.0f)); // the nearest whole number
    EXPECT_FLOAT_EQ (host.parameter ("B").getValueForText (" yes "), 1.0f);
}

TEST (ProcessorParameterTypes, FlagsAreReachedByCrossCastOnlyOnOurParameters)
{
    auto ours = makeFloat ("Record", 0.0f, 1.0f, 0.0f);
    juce::AudioParameterFloat foreign (juce::ParameterID { "Foreign", 1 }, "Foreign", 0.0f, 1.0f, 0.0f);

    juce::RangedAudioParameter* asRanged = ours.get();
    // A parameter of the family's own type converts from its ranged-parameter pointer and starts
    // restorable and unlocked.
    ASSERT_NE (ProcessorParameterBase::from (asRanged), nullptr);
    EXPECT_TRUE (ProcessorParameterBase::from (asRanged)->restorable.load());
    EXPECT_FALSE (ProcessorParameterBase::from (asRanged)->locked.load());

    ours->restorable = false;
    EXPECT_FALSE (ProcessorParameterBase::from (asRanged)->restorable.load());

    // A plain JUCE parameter yields null, and isLocked treats it, like a null pointer, as
    // unlocked.
    EXPECT_EQ (ProcessorParameterBase::from (&foreign), nullptr);
    EXPECT_FALSE (ProcessorParameterBase::isLocked (&foreign));
    EXPECT_FALSE (ProcessorParameterBase::isLocked (nullptr));
}

TEST (ModulatorParameters, JoinTheirNamesAndKeepBoth)
{
    std::unique_ptr<juce::RangedAudioParameter> rate = std::make_unique<ModulatorParameterFloat> (
        "DetuneLfoRate", "Detune Amount", "LFO Rate", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f, "",
        juce::AudioProcessorParameter::genericParameter, nullptr, nullptr);

    // The name joins base and sub-parameter names with one space.
    EXPECT_EQ (rate->getName (100), "Detune Amount LFO Rate");

    auto* names = dynamic_cast<ModulatorParameterBase*> (rate.get());
    ASSERT_NE (names, nullptr);
    EXPECT_EQ (names->baseName, "Detune Amount");
    EXPECT_EQ (names->modulatorName, "LFO Rate");
    EXPECT_NE (ProcessorParameterBase::from (rate.get()), nullptr);

    // The integer sub-parameter hands its text function the value as a float.
    ModulatorParameterInt shape ("DetuneLfoShape", "Detune Amount", "LFO Shape", 0, 5, 0.0f, "",
                                 [] (float v, int) { return "shape " + juce::String (v + 0.5f); }, nullptr);
    // 0.4 of 0 to 5 is the whole value 2. Passed as the float 2.0, the function adds 0.5 and shows
    // 2.5.
    EXPECT_EQ (shape.getText (0.4f, 0), "shape 2.5");

    ModulatorParameterInt plain ("DetuneLfoShape", "Detune Amount", "LFO Shape", 0, 9, 0.0f, "", nullptr, nullptr);
    // Without a text function the whole value is shown: normalised 1 on 0 to 9 is "9".
    EXPECT_EQ (plain.getText (1.0f, 0), "9");
}

TEST (ProcessorParameterGroup, OwnsItsFirstParameterAndTakesMore)
{
    auto group = std::make_unique<ProcessorParameterGroup> ("Delay", "Delay", "|", makeBool ("DelayState", true));
    group->addChild (makeFloat ("DelayAmount", 0.0f, 1.0f, 0.5f));

    // The non-recursive listing holds the constructor's parameter first, then the added child.
    const auto parameters = group->getParameters (false);
    ASSERT_EQ (parameters.size(), 2);
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters[0])->getParameterID(), "DelayState");

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::move (group));
    HostProcessor host (std::move (layout));
    // Once moved into the layout, the grouped child is reachable by id, at its default of 0.5.
    EXPECT_FLOAT_EQ (host.parameter ("DelayAmount").getValue(), 0.5f);
}
