// The three displays of the cross-modulation panel and the focus corners in the running editor:
// whatever the user did last, the displays name the parameter whose sub-parameters the
// panel's controls edit, and that parameter's control alone carries the corners.

#include "EditorTestSupport.h"

#include "editor/Vellix_XMod_Panel.h"
#include "support/FindComponent.h"
#include "support/PeerMouse.h"

#include <array>
#include <vector>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;

class XModDisplays : public EditorFixture
{
protected:
    void openAtDefaultWidth()
    {
        processorData().setProperty (SN::ExtendMode, true, nullptr);
        open().setSize (1185, 10);
        settle();
    }

    Vellix_XMod_Panel& xmod()
    {
        auto panels = showingComponentsOf<Vellix_XMod_Panel> (*editor);
        EXPECT_EQ (panels.size(), 1u);
        return *panels.front();
    }

    /** The names the three displays show once what they showed last has timed out: the
        target's display, the LFO's and the envelope's. */
    std::array<juce::String, 3> restingNames()
    {
        auto& x = xmod();
        auto* lfo = x.xlfoPanel.display.get();
        auto* env = x.xadsrPanel.display.get();

        // The displays' 4000 ms, shortened.
        for (auto* d : { static_cast<juce::Timer*> (x.selectedParameterDisplay.get()), static_cast<juce::Timer*> (lfo), static_cast<juce::Timer*> (env) })
            if (d->isTimerRunning())
                d->startTimer (20);

        EXPECT_TRUE (pumpUntil ([&]
                                { return ! x.selectedParameterDisplay->isTimerRunning() && ! lfo->isTimerRunning() && ! env->isTimerRunning(); }));

        return { x.selectedParameterDisplay->nameLabel.getText(), lfo->nameLabel.getText(), env->nameLabel.getText() };
    }

    /** The sliders whose look draws the focus corners. */
    std::vector<VOReze_Slider*> slidersWithCorners()
    {
        std::vector<VOReze_Slider*> found;

        for (auto* s : showingComponentsOf<VOReze_Slider> (*editor))
            if (s->isXModdable && s->isXModPanelShown && s->isXModTarget)
                found.push_back (s);

        return found;
    }

    /** The panel's controls edit the target's sub-parameters, all three displays name it and
        its control, alone, carries the focus corners. */
    void expectNamed (const juce::String& target, const juce::String& when)
    {
        SCOPED_TRACE (when.toStdString());

        const auto corners = slidersWithCorners();
        EXPECT_EQ (corners.size(), 1u) << "controls with the focus corners";

        for (auto* s : corners)
            EXPECT_EQ (s->getName(), target) << "the control with the focus corners";

        auto& x = xmod();
        EXPECT_EQ (x.getSelectedParameterID(), target);
        EXPECT_EQ (x.xlfoPanel.lfoDepthFader.slider.getName(), target + "LfoDepth");
        EXPECT_EQ (x.xadsrPanel.envAmpKnob.slider.getName(), target + "EnvAmp");

        const auto name = processor->getParameterTree().getParameter (target)->getName (50);
        const auto names = restingNames();
        EXPECT_EQ (names[0], name) << "the target's display";
        EXPECT_EQ (names[1], name) << "the LFO's display";
        EXPECT_EQ (names[2], name) << "the envelope's display";
    }
};

TEST_F (XModDisplays, TheTargetsControlCarriesTheCornersAfterAClickAWheelAPatchLoadAReopeningAndARestart)
{
    installBuiltPictures();
    const juce::String patch ("Round Sub Bass");
    const auto factory = configHome.factoryPatchFolder();
    ASSERT_TRUE (factory.createDirectory().wasOk());
    ASSERT_TRUE (juce::File (VELLIX_FACTORY_PATCH_FOLDER).getChildFile (patch + ".xml").copyFileTo (factory.getChildFile (patch + ".xml")));

    createProcessor();
    openAtDefaultWidth();
    expectNamed ("VCFFreq", "opened for the first time");

    auto* drive = findComponent<VOReze_Slider> (*editor, ParameterIDs::DistortionGain);
    ASSERT_NE (drive, nullptr);
    PeerMouse (*editor).click (*drive);
    settle();
    expectNamed (ParameterIDs::DistortionGain, "after a click on the drive knob");

    // The wheel turns the saw fader without a press; the framework announces it as a drag,
    // but only a press chooses the target.
    auto* saw = findComponent<VOReze_Slider> (*editor, ParameterIDs::SawAmp);
    ASSERT_NE (saw, nullptr);
    const auto before = saw->getValue();
    PeerMouse (*editor).wheel (*saw, saw->getLocalBounds().getCentre().toFloat(), 0.5f);
    settle();
    EXPECT_NE (saw->getValue(), before) << "the wheel reached the fader";
    expectNamed (ParameterIDs::DistortionGain, "after the wheel on the saw fader");

    auto& library = *processor->getPatchManager().metadataLibrary;
    ASSERT_TRUE (pumpUntil ([&]
                            { return library.libraryTree.getChildWithProperty (nameID, patch).isValid(); }));
    library.selectPatch (patch, true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return processor->getPatchManager().getCurrentPatchName() == patch; }));
    settle();
    expectNamed (ParameterIDs::DistortionGain, "after loading a patch");

    close();
    open().setSize (1185, 10);
    settle();
    expectNamed (ParameterIDs::DistortionGain, "reopened, the target held by the processor");

    // A new instance restored from the session starts from the default target.
    juce::MemoryBlock session;
    processor->getStateInformation (session);
    close();
    createProcessor();
    processor->setStateInformation (session.getData(), (int) session.getSize());
    settle();
    openAtDefaultWidth();
    expectNamed ("VCFFreq", "restarted");
}
} // namespace
} // namespace vellix::test
