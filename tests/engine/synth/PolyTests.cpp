/*
 * Tests how Poly mode gives keys to voices. Each case sets a polyphony and plays a list of key
 * events, where positive numbers press a key, negative numbers release it and 0 lets 0.2 s pass.
 * It then compares the key each of the six voices holds with the expected table. heldNotesPerVoice
 * also checks that each holding voice's oscillator pitch matches its key.
 */
#include "SynthTestSupport.h"

#include <gtest/gtest.h>

#include <array>

using namespace vellix::test::synth;

namespace
{
constexpr int wait = 0; // a key step of 0 lets 0.2 s pass

/** The key each voice holds down (-1 when it holds none), and the oscillator agrees. */
std::array<int, 6> heldNotesPerVoice (SynthRig& rig)
{
    std::array<int, 6> notes {};

    for (int i = 0; i < 6; ++i)
    {
        auto& v = rig.voice (i);
        // A voice that is released but still sounding its tail counts as -1, just like an idle
        // voice.
        notes[(size_t) i] = v.isVoiceActive() && v.isKeyDown() ? v.getCurrentlyPlayingNote() : -1;

        if (notes[(size_t) i] >= 0)
        {
            // The oscillator pitch is converted back to a key at 5461.3335 units per semitone and
            // must match within 0.01.
            EXPECT_NEAR ((double) v.voice.generatorStage.core.notePitch / 5461.3335, notes[(size_t) i], 0.01) << "voice " << i;
        }
    }

    return notes;
}

void playKeys (SynthRig& rig, const std::vector<int>& keys)
{
    for (auto key : keys)
    {
        if (key == wait)
            rig.render (9600);
        else
            rig.send (keyEvent (key));
    }
}

struct PolyCase
{
    const char* name;
    int polyphony;
    std::vector<int> keys;
    std::array<int, 6> expected;
};

void PrintTo (const PolyCase& c, std::ostream* os) { *os << c.name; }

class PolyAllocation : public ::testing::TestWithParam<PolyCase>
{
};

TEST_P (PolyAllocation, KeysGoToTheExpectedVoices)
{
    const auto& c = GetParam();
    SynthRig rig;
    rig.setPlainSaw();
    rig.set (ParameterIDs::KeyboardMode, 3.0f);
    rig.set (ParameterIDs::Polyphony, (float) c.polyphony);
    rig.prepare();
    rig.settle();

    playKeys (rig, c.keys);
    EXPECT_EQ (heldNotesPerVoice (rig), c.expected);
}

// Example for StealsTheOldestInnerVoice: keys 60, 64 and 67 take voices 0, 1 and 2. Key 72 then
// takes voice 1, the only voice that is neither lowest nor highest, giving 60, 72, 67. In
// ReleasedVoiceIsStolenFirst, 67 is released on voice 2, so 62 takes voice 2 before any held
// voice.
INSTANTIATE_TEST_SUITE_P (
    Table, PolyAllocation,
    ::testing::Values (
        PolyCase { "SixKeysSixVoices", 6, { 60, 62, 64, 65, 67, 69 }, { 60, 62, 64, 65, 67, 69 } },
        // A fourth key takes the oldest voice that is neither the lowest nor the highest.
        PolyCase { "StealsTheOldestInnerVoice", 3, { 60, 64, 67, 72 }, { 60, 72, 67, -1, -1, -1 } },
        PolyCase { "StealsInnerVoicesInAgeOrder", 4, { 64, 60, 62, 72, 70, 65 }, { 70, 60, 65, 72, -1, -1 } },
        // A key that sounds already starts its own voice again.
        PolyCase { "RepeatedKeyReusesItsVoice", 3, { 60, 64, 67, 64 }, { 60, 64, 67, -1, -1, -1 } },
        // A released voice still sounding its tail goes before held ones.
        PolyCase { "ReleasedVoiceIsStolenFirst", 3, { 60, 64, 67, -67, 62 }, { 60, 64, 62, -1, -1, -1 } },
        PolyCase { "EndedVoiceIsFreeAgain", 6, { 60, 64, -60, wait, 67 }, { 67, 64, -1, -1, -1, -1 } },
        PolyCase { "TwoVoicesGiveUpTheHighest", 2, { 60, 64, 67 }, { 60, 67, -1, -1, -1, -1 } },
        PolyCase { "OneVoice", 1, { 60, 64, 67 }, { 67, -1, -1, -1, -1, -1 } }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (PolyAllocation, EveryPolyphonyUsesExactlyThatManyVoices)
{
    for (int polyphony = 1; polyphony <= 6; ++polyphony)
    {
        SynthRig rig;
        rig.setPlainSaw();
        rig.set (ParameterIDs::KeyboardMode, 3.0f);
        rig.set (ParameterIDs::Polyphony, (float) polyphony);
        rig.prepare();
        rig.settle();

        // One key more than the polyphony, so exactly one steal must happen.
        for (int k = 0; k <= polyphony; ++k)
            rig.noteOn (48 + 3 * k);

        const auto notes = heldNotesPerVoice (rig);
        const auto newest = 48 + 3 * polyphony;

        EXPECT_EQ (std::count_if (notes.begin(), notes.end(), [] (int n)
                                  { return n >= 0; }),
                   polyphony)
            << polyphony;
        // The newest key must always sound after the steal.
        EXPECT_NE (std::find (notes.begin(), notes.end(), newest), notes.end()) << polyphony;

        // Voices above the polyphony must stay idle, even while a key is being stolen.
        for (int i = polyphony; i < 6; ++i)
            EXPECT_FALSE (rig.voice (i).isVoiceActive()) << "polyphony " << polyphony << ", voice " << i;
    }
}
} // namespace
