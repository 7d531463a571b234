#include "EditorTestSupport.h"

#include "editor/Kortan_Sequencer_Panel.h"
#include "editor/Vellix_NoteDisplay.h"
#include "editor/Vellix_XMod_Parameter_Display.h"
#include "gui/MidiMappable_GUI_Base.h"
#include "gui/VOReze_Kortan_LED.h"
#include "plugin/MidiCCManager.h"

#include <algorithm>
#include <cmath>

namespace vellix::test
{
namespace
{
namespace SN = Constants::StateNodes;

/** The editor as a musician meets it: the built pictures, the default 1185-pixel width, the
    effects strip and the sequencer shown. */
class Readability : public EditorFixture
{
protected:
    VellixAudioProcessorEditor& openWithSequencer()
    {
        installBuiltPictures();
        createProcessor();
        processorData().setProperty (SN::ExtendMode, true, nullptr);
        processorData().setProperty (SN::SequencerVisible, true, nullptr);
        auto& e = open();
        e.setSize (1185, 10);
        settle();
        return e;
    }

    void setPlain (const juce::String& id, float value)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void setNormalised (const juce::String& id, float value)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (value);
    }

    struct StepView
    {
        int view;
        const std::array<juce::String, 16>& ids;
    };

    /** The note view and the velocity view, each with the parameters its faders show. */
    static std::array<StepView, 2> stepViews() { return { StepView { 0, ParameterIDs::StepNotes }, StepView { 1, ParameterIDs::StepVelocities } }; }

    /** Every step of the view at one normalised value, with that view shown. */
    void showEveryStepAt (const StepView& c, float normalised)
    {
        for (const auto& id : c.ids)
            setNormalised (id, normalised);
        processorData().setProperty (SN::SequencerSliderView, c.view, nullptr);
        settle();
    }

    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    std::vector<VOReze_Slider*> faders()
    {
        std::vector<VOReze_Slider*> found;
        for (auto* s : showingComponentsOf<VOReze_Slider> (*editor))
            if (s->getSliderStyle() == juce::Slider::LinearVertical)
                found.push_back (s);
        return found;
    }

    /** The area a component covers in the editor's picture, less a pixel of scaled edge. */
    juce::Rectangle<int> areaInEditor (juce::Component& c)
    {
        return editor->getLocalArea (&c, c.getLocalBounds()).reduced (1);
    }

    /** The editor's picture with the step faders hidden: what lies under them. */
    juce::Image snapshotWithoutFaders()
    {
        const auto all = faders();
        for (auto* f : all)
            f->setVisible (false);
        auto picture = snapshot();
        for (auto* f : all)
            f->setVisible (true);
        return picture;
    }

    VOReze_Slider* faderNamed (const juce::String& id)
    {
        for (auto* s : faders())
            if (s->getName() == id)
                return s;
        return nullptr;
    }

    static int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;
        return count;
    }

    /** Every display whose face the faders must leave alone: the sixteen step displays of the
        fader view shown, and the two cross-modulation readouts. */
    std::vector<juce::Component*> readouts()
    {
        std::vector<juce::Component*> found;
        for (auto* d : showingComponentsOf<Vellix_NoteDisplay> (*editor))
            found.push_back (d);
        for (auto* d : showingComponentsOf<Kortan_Sequencer_Panel::LockableVelocityDisplay::Vellix_VelocityDisplay> (*editor))
            found.push_back (d);
        for (auto* d : showingComponentsOf<Vellix_XMod_Parameter_Display> (*editor))
            found.push_back (d);
        return found;
    }
};

TEST_F (Readability, EveryReadoutLooksAsItDoesWithoutTheFadersAroundIt)
{
    openWithSequencer();

    // Caps in mid travel: whatever still crosses a readout is a fader's channel, glow or light.
    for (const auto* suffix : { "LfoDepth", "LfoRate", "LfoFadeIn", "LfoSnH", "EnvAttack", "EnvDecay", "EnvSusLvl", "EnvSusTime", "EnvRelease" })
        setNormalised (juce::String ("VCFFreq") + suffix, 0.5f);
    for (const auto& id : ParameterIDs::StepVelocities)
        setPlain (id, 64.0f);

    for (const auto view : { 0, 1 })
    {
        processorData().setProperty (SN::SequencerSliderView, view, nullptr);
        settle();

        const auto shown = readouts();
        ASSERT_GE (shown.size(), 16u + 2u) << "view " << view;

        const auto withFaders = snapshot();
        const auto alone = snapshotWithoutFaders();

        for (auto* readout : shown)
            EXPECT_EQ (differingPixels (withFaders, alone, areaInEditor (*readout)), 0)
                << readout->getName() << " in view " << view << " at " << areaInEditor (*readout).toString();
    }
}

TEST_F (Readability, AStepAtItsLowestValueLeavesItsLightAndNumberInSight)
{
    openWithSequencer();

    for (const auto& c : stepViews())
    {
        showEveryStepAt (c, 0.0f);

        const auto withFaders = snapshot();
        const auto alone = snapshotWithoutFaders();

        int lights = 0;
        for (auto* light : showingComponentsOf<VOReze_Kortan_LED> (*editor))
        {
            if (! light->getName().startsWith ("Step"))
                continue;

            // The light and the step number printed under it.
            const auto r = light->getBounds();
            const auto area = editor->getLocalArea (light->getParentComponent(), r.withX (r.getX() - 8).withWidth (r.getWidth() + 16).withHeight (r.getHeight() + 18)).reduced (1);
            EXPECT_EQ (differingPixels (withFaders, alone, area), 0) << light->getName() << " in view " << c.view << " at " << area.toString();
            ++lights;
        }
        EXPECT_EQ (lights, 16) << "view " << c.view;
    }
}

TEST_F (Readability, AStepAtItsHighestValueShowsItsWholeCapBelowItsDisplay)
{
    openWithSequencer();

    for (const auto& c : stepViews())
    {
        showEveryStepAt (c, 1.0f);

        const auto withFaders = snapshot();
        const auto alone = snapshotWithoutFaders();
        std::vector<juce::Rectangle<int>> displays;
        for (auto* d : readouts())
            displays.push_back (editor->getLocalArea (d->getParentComponent(), d->getBounds()));

        for (const auto& id : c.ids)
        {
            auto* fader = faderNamed (id);
            ASSERT_NE (fader, nullptr) << id;
            ASSERT_TRUE (fader->thumbImage.isValid()) << id;

            const auto capInFader = VOReze_Slider::faderCapArea (fader->getPositionOfValue (fader->getValue()), fader->thumbImage);
            const auto cap = editor->getLocalArea (fader, capInFader);
            const auto where = id + " in view " + juce::String (c.view) + " with its cap at " + cap.toString();

            // The cap stays inside the fader's own rectangle and clear of every display.
            EXPECT_TRUE (fader->getLocalBounds().contains (capInFader)) << where;
            for (const auto& display : displays)
                EXPECT_FALSE (display.intersects (cap)) << where << " under the display at " << display.toString();

            // It can be seen and grabbed where it stands.
            EXPECT_GT (differingPixels (withFaders, alone, cap.reduced (1)), cap.reduced (1).getWidth() * cap.reduced (1).getHeight() / 4) << where;
            auto* hit = editor->getComponentAt (cap.getCentre());
            EXPECT_TRUE (hit == fader || fader->isParentOf (hit)) << where << " reaches " << (hit != nullptr ? hit->getName() : "nothing");
        }
    }
}

TEST_F (Readability, TheLearnTargetStandsOutFromEveryOtherLearnableControl)
{
    openWithSequencer();
    processorData().setProperty (SN::SequencerSliderView, 1, nullptr);
    auto& store = processor->getMidiCCManager();
    store.getState().setProperty ("learn", true, nullptr);
    settle();

    const auto luma = [] (juce::Colour c)
    { return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue(); };

    // One control of each look that draws a badge: faders, knobs, a large knob, a switch, a
    // film-strip switch, a step fader and a film-strip display.
    for (const auto* id : { "VCFFreq", "DelayFeedback", "OutputAmp", "Unison", "SeqArpMode", "Step5Velocity", "Polyphony" })
    {
        juce::Component* control = nullptr;
        for (auto* c : showingComponentsOf<juce::Component> (*editor))
            if (auto* learnable = dynamic_cast<zandrel::gui::MidiMappable_GUI_Base*> (c);
                learnable != nullptr && c->getName() == id && learnable->isShowingLearnState())
                control = c;
        ASSERT_NE (control, nullptr) << id;

        store.setFocussedParam (id);
        settle();
        const auto armed = snapshot();
        store.setFocussedParam (ParameterIDs::NoiseAmp);
        settle();
        const auto unarmed = snapshot();

        // Pixels whose brightness changes by a quarter of the scale or more when the control
        // is armed, in the control's own place at the default size.
        const auto area = editor->getLocalArea (control, control->getLocalBounds()).getIntersection (editor->getLocalBounds());
        int marked = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (std::abs (luma (armed.getPixelAt (x, y)) - luma (unarmed.getPixelAt (x, y))) >= 0.25f)
                    ++marked;

        // A mark of a hundred screen pixels or more (a fifth of a control too small for
        // that): a ring around the badge, where a change of the number's colour alone gives
        // a few dozen at most.
        EXPECT_GE (marked, std::min (100, area.getWidth() * area.getHeight() / 5)) << id << " at " << area.toString();
    }
}

TEST_F (Readability, ACapAtEitherEndOfItsTravelIsGrabbedWhereverItIsDrawn)
{
    openWithSequencer();
    processorData().setProperty (SN::SequencerSliderView, 1, nullptr);

    struct Case
    {
        const char* id;
        float normalised;
    };

    // The cross-modulation faders first: a press on a panel's fader makes it the target.
    for (const auto& c : { Case { "VCFFreqLfoDepth", 0.0f }, Case { "VCFFreqEnvRelease", 0.0f }, Case { "VCFFreqLfoRate", 1.0f },
                           Case { "VCFFreq", 1.0f }, Case { "NoiseAmp", 0.0f }, Case { "Step1Velocity", 0.0f }, Case { "VCAGain", 1.0f } })
    {
        setNormalised (c.id, c.normalised);
        settle();
        auto* fader = faderNamed (c.id);
        ASSERT_NE (fader, nullptr) << c.id;

        // The cap's upper and lower parts and its middle all take the press, through the
        // editor's real routing (parents clip what they do not show), except where a readout
        // standing over the end of the travel covers it.
        ASSERT_TRUE (fader->thumbImage.isValid()) << c.id << " has no cap picture";
        const auto cap = VOReze_Slider::faderCapArea (fader->getPositionOfValue (fader->getValue()), fader->thumbImage);
        int grabbed = 0;
        for (const auto y : { cap.getY() + 3, cap.getCentreY(), cap.getBottom() - 4 })
        {
            const auto inEditor = editor->getLocalPoint (fader, juce::Point<int> (cap.getCentreX(), y));
            const auto shown = readouts();
            if (std::any_of (shown.begin(), shown.end(), [&] (auto* r)
                             { return areaInEditor (*r).expanded (1).contains (inEditor); }))
                continue;
            EXPECT_EQ (editor->getComponentAt (inEditor), fader) << c.id << " at cap row " << y - cap.getY();
            ++grabbed;
        }
        EXPECT_GT (grabbed, 0) << c.id;

        // A press on the cap and a drag towards the other end moves the value.
        const auto before = fader->getValue();
        const auto centre = cap.getCentre().toFloat();
        const auto towards = c.normalised > 0.5f ? 60.0f : -60.0f;
        const auto now = juce::Time::getCurrentTime();
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent down (source, centre, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, fader, fader, now, centre, now, 1, false);
        const auto to = centre.translated (0.0f, towards);
        const juce::MouseEvent drag (source, to, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f,
                                     0.0f, 0.0f, fader, fader, now, centre, now, 1, false);
        fader->mouseDown (down);
        fader->mouseDrag (drag);
        fader->mouseUp (drag);
        EXPECT_NE (fader->getValue(), before) << c.id;
    }
}
} // namespace
} // namespace vellix::test
