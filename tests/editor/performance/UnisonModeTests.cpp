// Unison and Poly never run together: whichever way the pair arrives (a patch, a session, a
// click), the parameters, the engine and the panel's switches end on one setting, and a save
// keeps that setting.

#include "PlayPanelFixture.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "support/PatchTrees.h"

#include <utility>
#include <vector>

namespace vellix::test
{
namespace
{
constexpr int mono = 0, poly = 3;

struct Setting
{
    int mode;
    bool unison;
};

class UnisonMode : public PlayPanelFixture
{
protected:
    Kortan_Perform_Panel& panel() { return main->performPanel; }

    /** A patch holding these values, in this order. */
    static juce::ValueTree patchWith (const juce::String& name, const std::vector<std::pair<juce::String, float>>& values)
    {
        auto patch = makePatchTree (name, "User", {});
        auto data = patch.getChildWithName (paramDataID);

        for (const auto& [id, value] : values)
        {
            juce::ValueTree param (PatchFile::parameterID);
            param.setProperty (PatchFile::idID, id, nullptr);
            param.setProperty (PatchFile::valueID, juce::String (value), nullptr);
            data.appendChild (param, nullptr);
        }

        return patch;
    }

    void loadPatch (juce::ValueTree patch) { processor->getPatchManager().restoreState (patch); }

    /** The session the instance saves now, as XML. */
    std::unique_ptr<juce::XmlElement> savedSession()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    static Setting settingIn (const juce::XmlElement& session)
    {
        const auto* data = session.getChildByName ("parameter_data");
        const auto* mode = data != nullptr ? data->getChildByAttribute ("id", ParameterIDs::KeyboardMode) : nullptr;
        const auto* unison = data != nullptr ? data->getChildByAttribute ("id", ParameterIDs::Unison) : nullptr;

        if (mode == nullptr || unison == nullptr)
            return { -1, false };

        return { mode->getIntAttribute ("value"), unison->getDoubleAttribute ("value") != 0.0 };
    }

    /** The parameters and the session a host saves now hold it. */
    void expectHeld (Setting expected)
    {
        EXPECT_EQ (juce::roundToInt (plain (ParameterIDs::KeyboardMode)), expected.mode);
        EXPECT_EQ (plain (ParameterIDs::Unison), expected.unison ? 1.0f : 0.0f);

        const auto saved = savedSession();
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (settingIn (*saved).mode, expected.mode);
        EXPECT_EQ (settingIn (*saved).unison, expected.unison);
    }

    /** The panel lights that mode alone, and Unison as it is. */
    void expectShown (Setting expected)
    {
        auto& p = panel();
        const auto shown = [&]
        {
            for (int k = 0; k < 4; ++k)
                if (p.keyboardModeSwitches[(size_t) k].imageSwitch.getToggleState() != (k == expected.mode))
                    return false;

            return p.unisonSwitch.imageSwitch.getToggleState() == expected.unison;
        };

        EXPECT_TRUE (pumpUntil (shown)) << "Mono lit " << p.keyboardModeSwitches[mono].imageSwitch.getToggleState()
                                        << ", Poly lit " << p.keyboardModeSwitches[poly].imageSwitch.getToggleState()
                                        << ", Unison lit " << p.unisonSwitch.imageSwitch.getToggleState();
    }

    void expectPlayed (Setting expected)
    {
        auto& synth = processor->getSynthesiser();
        EXPECT_EQ (synth.getKeyboardMode(), expected.mode);
        EXPECT_EQ (synth.isUnisonOn(), expected.unison);
    }
};

// A patch or a session holding Poly with Unison on sounds as Mono with Unison on, whichever kind
// of patch played before it and however its file orders the two.
TEST_F (UnisonMode, PolyWithUnisonLoadsAsMonoWithUnisonWhateverPlayedBefore)
{
    for (const auto before : { Setting { poly, false }, Setting { mono, true }, Setting { mono, false } })
    {
        for (const auto unisonFirst : { false, true })
        {
            for (const auto asSession : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "after mode " << before.mode << " unison " << before.unison
                                                 << (unisonFirst ? ", unison first" : ", mode first")
                                                 << (asSession ? ", session" : ", patch"));

                loadPatch (patchWith ("Before", { { ParameterIDs::KeyboardMode, (float) before.mode }, { ParameterIDs::Unison, before.unison ? 1.0f : 0.0f } }));
                renderBlocks (2);
                expectPlayed (before);

                std::vector<std::pair<juce::String, float>> pair { { ParameterIDs::KeyboardMode, (float) poly },
                                                                   { ParameterIDs::Unison, 1.0f } };

                if (unisonFirst)
                    std::swap (pair[0], pair[1]);

                if (asSession)
                {
                    auto session = savedSession();
                    ASSERT_NE (session, nullptr);
                    auto* data = session->getChildByName ("parameter_data");
                    ASSERT_NE (data, nullptr);

                    for (const auto& [id, value] : pair)
                    {
                        auto* param = data->getChildByAttribute ("id", id);
                        ASSERT_NE (param, nullptr);
                        auto* moved = new juce::XmlElement (*param);
                        moved->setAttribute ("value", value);
                        data->removeChildElement (param, true);
                        data->addChildElement (moved);
                    }

                    juce::MemoryBlock block;
                    juce::AudioProcessor::copyXmlToBinary (*session, block);
                    processor->setStateInformation (block.getData(), (int) block.getSize());
                }
                else
                {
                    loadPatch (patchWith ("Poly Unison", pair));
                }

                expectHeld ({ mono, true });
                renderBlocks (2);
                expectPlayed ({ mono, true });
                expectShown ({ mono, true });
            }
        }
    }
}

// Without audio running, a click on Unison in Poly gives Mono, and Poly chosen while Unison is
// on turns Unison off; the panel shows it and a save keeps it.
TEST_F (UnisonMode, AClickEndsOnOneSettingWithoutAudio)
{
    struct Case
    {
        const char* name;
        Setting before;
        bool clickUnison; // else Poly
        Setting expected;
    };

    const Case cases[] {
        { "Unison in Poly", { poly, false }, true, { mono, true } },
        { "Poly with Unison", { mono, true }, false, { poly, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPlain (ParameterIDs::KeyboardMode, (float) c.before.mode);
        setPlain (ParameterIDs::Unison, c.before.unison ? 1.0f : 0.0f);
        deliverToMessageThread (*processor);
        ASSERT_EQ (panel().unisonSwitch.imageSwitch.getToggleState(), c.before.unison);

        clickButton (c.clickUnison ? static_cast<juce::Button&> (panel().unisonSwitch.imageSwitch)
                                   : static_cast<juce::Button&> (panel().keyboardModeSwitches[(size_t) poly].imageSwitch));

        expectHeld (c.expected);
        expectShown (c.expected);
    }
}
} // namespace
} // namespace vellix::test
