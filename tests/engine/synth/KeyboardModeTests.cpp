#include "SynthTestSupport.h"

#include <gtest/gtest.h>

using namespace vellix::test::synth;

namespace
{
struct KeyStep
{
    int key; // +n press, -n release
    int soundingNote; // -1: silence
    bool attack; // the envelope starts again
};

struct ModeCase
{
    const char* name;
    int mode;
    std::vector<KeyStep> steps;
};

void PrintTo (const ModeCase& c, std::ostream* os) { *os << c.name; }

class SingleVoiceModes : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P (SingleVoiceModes, KeySequencesGiveTheExpectedPitchAndAttacks)
{
    const auto& c = GetParam();
    SynthRig rig;
    setPluckedSaw (rig);
    rig.set (ParameterIDs::KeyboardMode, (float) c.mode);
    rig.prepare();
    rig.settle();

    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const auto& step = c.steps[i];
        const auto heard = playAndListen (rig, step.key);
        SCOPED_TRACE (testing::Message() << c.name << ", step " << i << " (key " << step.key << ")");

        if (step.soundingNote < 0)
        {
            EXPECT_TRUE (heard.silent()) << "level " << heard.settledLevel;
            continue;
        }

        EXPECT_NEAR (heard.note, step.soundingNote, 0.2);
        EXPECT_EQ (heard.attacked(), step.attack) << "before " << heard.levelBefore << ", onset " << heard.onsetLevel;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table, SingleVoiceModes,
    ::testing::Values (
        // Last-note priority; every new key and every fall-back to a held key attacks.
        ModeCase { "Mono", 0, { { +60, 60, true }, { +64, 64, true }, { +67, 67, true }, { -64, 67, false }, { -67, 60, true }, { -60, -1, false } } },
        // The first key of a phrase attacks; while keys are held nothing starts again.
        ModeCase { "Legato", 1, { { +60, 60, true }, { +64, 64, false }, { +67, 67, false }, { -67, 64, false }, { -64, 60, false }, { -60, -1, false }, { +62, 62, true } } },
        // A key played again after its release stays on the voice keyboard under a new key.
        ModeCase { "LegatoKeyPlayedAgain", 1, { { +60, 60, true }, { -60, -1, false }, { +60, 60, true }, { +64, 64, false }, { -64, 60, false } } },
        // One voice sounding the lowest held key; every new key attacks.
        ModeCase { "Duo", 2, { { +60, 60, true }, { +48, 48, true }, { +72, 48, true }, { -48, 60, false }, { -72, 60, false }, { -60, -1, false } } }),
    [] (const auto& info)
    { return std::string (info.param.name); });
} // namespace
