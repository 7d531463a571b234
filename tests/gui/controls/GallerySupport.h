/*
 * Builds the test bed for the control tests. GalleryImages installs coded pictures under the
 * resource paths the looks load. Gallery binds one of each kind of control to the processor's
 * parameters through attachments that share the tree's undo manager. The free helpers snapshot a
 * component and decode a pixel, run the message loop, and synthesise mouse events and drags.
 * GalleryTest owns the settings home and the images as members, so both exist before SetUp builds
 * the processor and then the gallery, and outlive TearDown, which destroys the gallery before the
 * processor it refers to.
 */
#pragma once

#include "gui/ButtonAttachment.h"
#include "gui/CurrentModifiers.h"
#include "gui/SliderAttachment.h"
#include "gui/SwitchLookAndFeelBase.h"
#include "gui/TranslucentOverlay.h"
#include "gui/VOReze_Kortan_LED.h"
#include "gui/Vellix_Filmstrip_LookAndFeel.h"
#include "gui/Vellix_Slider_LookAndFeel.h"
#include "gui/ZD_ButtonWrapper.h"
#include "gui/ZD_FilmStripComponentWrapper.h"
#include "gui/ZD_ModdedComponentWrapper.h"
#include "gui/ZD_ModdedKnobWrapper.h"
#include "gui/ZD_SwitchWrapper.h"
#include "parameters/ParameterIDs.h"
#include "parameters/TimebaseProcessorParameterFloat.h"
#include "plugin/VellixAudioProcessor.h"
#include "plugin/processor/ProcessorTestSupport.h"
#include "support/CodedImages.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace vellix::test
{
/** Tags of the coded pictures. */
namespace Tag
{
// Tags start at 1. Each strip length gets a tag from `strip` upward through stripTag.
enum
{
    smallKnob = 1,
    knobGlow,
    faderCap,
    faderGlow,
    faderLight,
    corner,
    rocker,
    lockClosed,
    lockOpen,
    greenLed,
    squarePush,
    syncIcon,
    retrigIcon,
    waveform,
    waveformOnFile,
    waveformOffFile,
    redLed,
    strip = 100 // strip of n frames: tag strip + n % 100, see stripTag
};
}

// For example, 2 frames → 102, 24 → 124, 127 → 127, 128 → 128.
inline int stripTag (int frames) { return 100 + frames % 100; }

/** Installs the coded pictures every control of the gallery asks for. */
struct GalleryImages : ScopedCodedImages
{
    // Each set call registers a coded picture for a resource path for as long as this object
    // lives.
    GalleryImages()
    {
        // Knob frames are painted in the middle band only, so glow and corners drawn under
        // them stay visible above and below it.
        set ("3D/vellix-small-knob.png", Coded::strip (Tag::smallKnob, 127, 20, 20, 0.4f, 0.6f));
        // The glow strips have 100 frames, so a glow amount shows directly as a frame number such
        // as 50 or 99.
        set ("3D/vellix-smallknob-glow-dark.png", Coded::strip (Tag::knobGlow, 100, 4, 20));
        set ("3D/vellix-faders/fader-internal-long-glow.png", Coded::strip (Tag::faderGlow, 100, 4, 20));
        // A single picture 60 high; the fader test's light geometry depends on that height.
        set ("3D/vellix-faders/fader-internal-single.png", Coded::strip (Tag::faderLight, 1, 60, 20));

        // Each corner is a solid 19 × 19 image coded with its part, 1 to 4, so a sampled pixel
        // tells which corner it hit.
        for (int i = 1; i <= 4; ++i)
        {
            juce::Image corner (juce::Image::ARGB, 19, 19, true);
            corner.clear (corner.getBounds(), Coded::colour (Tag::corner, i));
            set ("XMod-Focus-Glow/xmod-focus-corner-" + juce::String (i) + ".png", corner);
        }

        set ("3D/vellix-orange-switch.png", Coded::strip (Tag::rocker, 2, 15));
        // The lock uses two separate single pictures, one per state, rather than a two-row strip.
        set ("Lock-closed-39x39.png", Coded::strip (Tag::lockClosed, 1, 39, 39));
        set ("Lock-open-39x39.png", Coded::strip (Tag::lockOpen, 1, 39, 39));
        set ("3D/vellix-LED-green.png", Coded::strip (Tag::greenLed, 2, 10));
        set ("3D/vellix-LED-red.png", Coded::strip (Tag::redLed, 2, 10));
        set ("3D/vellix-square-push-button.png", Coded::strip (Tag::squarePush, 4, 10));
        set ("3D/vellix-icons/vellix-sync-icon-orange.png", Coded::strip (Tag::syncIcon, 2, 10));
        set ("3D/vellix-icons/vellix-retrig-icon-orange.png", Coded::strip (Tag::retrigIcon, 2, 10));
        set ("3D/vellix-xlfo-waveforms/xlfo-waveform-1-orange.png", Coded::strip (Tag::waveform, 2, 10));
        set ("Waveforms/Waveform-5-on.png", Coded::strip (Tag::waveformOnFile, 1, 10));
        set ("Waveforms/Waveform-5-off.png", Coded::strip (Tag::waveformOffFile, 1, 10));
    }
};

/** A component's pixel at (x, y), drawn headlessly. */
inline juce::Colour pixelOf (juce::Component& c, int x, int y)
{
    // Takes the whole local area with children at scale 1, so every call paints the component
    // afresh in its current state.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
}

inline std::pair<int, int> codedPixelOf (juce::Component& c, int x, int y)
{
    return Coded::decode (pixelOf (c, x, y));
}

inline void pump (int ms = 30)
{
    // Processes pending messages for ms milliseconds, 30 by default.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** A mouse event on a component, as the framework would deliver it. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downAt,
                                    juce::ModifierKeys mods, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    // The component is both event component and originator. The event time is also the press time,
    // and downAt is the press position.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downAt, now, clicks, dragged);
}

/** Presses at `from`, drags by dy pixels (negative is up) and releases. */
inline void drag (juce::Component& c, juce::Point<float> from, float dy, juce::ModifierKeys extra = {})
{
    // The left button is always held during the press and drag, with any extra keys added.
    const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
    c.mouseDown (mouseEvent (c, from, from, down));
    c.mouseDrag (mouseEvent (c, from.translated (0.0f, dy), from, down, 1, true));
    // The release carries only the extra keys, as the button has come up.
    c.mouseUp (mouseEvent (c, from.translated (0.0f, dy), from, extra, 1, true));
}

/** Every kind of control of the toolkit, bound as the editor's panels bind them: with the
    parameter tree's undo manager, the learn store and their looks. */
struct Gallery : juce::Component
{
    // Holds references to the processor's tree and MIDI CC manager, which the bindings below use.
    explicit Gallery (VellixAudioProcessor& p)
        : processor (p)
        , tree (p.getParameterTree())
        , manager (p.getMidiCCManager())
    {
        setBounds (0, 0, 1200, 800);

        bindKnob (knob, ParameterIDs::ReverbMix, { 0, 0, 200, 200 });
        // Lets the knob follow its parameter's cross-modulation amount, which drives the glow.
        knob.setXModParamListeners (tree);

        bindKnob (steppedKnob, ParameterIDs::BendRange, { 200, 0, 200, 200 });

        // The fader has its own look and a vertical style, so it is bound by hand rather than
        // through bindKnob.
        bindSlider (fader.slider, ParameterIDs::ReverbDecay, { 400, 0, 60, 300 }, faderLook);
        fader.slider.setSliderStyle (juce::Slider::LinearVertical);
        fader.attachment = std::make_unique<zandrel::gui::SliderAttachment> (tree.getParameter (ParameterIDs::ReverbDecay), fader.slider,
                                                                             tree.undoManager, false, true);
        fader.setXModParamListeners (tree);

        bindKnob (delayKnob, ParameterIDs::DelayTimeL, { 500, 0, 200, 200 });
        // The delay knob snaps to the notch list whenever the sync parameter is on.
        delayKnob.slider.setIsTimebaseSlider (true, zandrel::TimebaseProcessorParameterFloat::DelayTimeNotchList,
                                              tree.getParameter (ParameterIDs::DelaySync));

        xmodFader.suffix = "LfoRate";
        xmodFader.slider.setSliderStyle (juce::Slider::LinearVertical);
        xmodFader.slider.setLookAndFeel (&filmLook);
        xmodFader.slider.setMidiCCManager (manager);
        addAndMakeVisible (xmodFader.slider);
        xmodFader.slider.setBounds (700, 0, 40, 200);
        // Binds the fader to VCFFreq plus its suffix, "LfoRate".
        xmodFader.swapAttachment (tree, ParameterIDs::VCFFreq);

        for (auto& s : strips)
        {
            s->setMidiCCManager (manager);
            // The strips were built in their member initializer. Each one's index, taken from its
            // distance to the first element, places it 50 pixels lower, starting at y 300.
            s->setBounds (0, 300 + 50 * (int) (&s - &strips[0]), 40, 40);
        }

        // Each switch is paired with its look; switchIds below lists their parameters in the same
        // order.
        const std::pair<ZD_SwitchWrapper*, juce::LookAndFeel*> switches[] = {
            { &rockerSwitch, &rockerLook },
            { &lockSwitch, &lockLook },
            { &ledSwitch, &ledLook },
            { &squareSwitch, &squareLook },
            { &syncSwitch, &syncLook },
            { &retrigSwitch, &retrigLook },
            { &waveSwitch, &waveLook },
            { &waveFileSwitch, &waveFileLook },
            { &onOffSwitch, &onOffLook },
        };
        const juce::String switchIds[] = { ParameterIDs::DelayState, ParameterIDs::ReverbState, ParameterIDs::DistortionState,
                                           ParameterIDs::Unison, ParameterIDs::LFOSync, ParameterIDs::LFORetrigger,
                                           ParameterIDs::VCOLfoMode, ParameterIDs::NoiseType, ParameterIDs::PanMode };

        for (size_t i = 0; i < std::size (switches); ++i)
        {
            auto& [wrapper, look] = switches[i];
            wrapper->attachment = std::make_unique<zandrel::gui::ButtonAttachment> (tree.getParameter (switchIds[i]), wrapper->imageSwitch,
                                                                                    tree.undoManager, true);
            wrapper->imageSwitch.setMidiCCManager (manager);
            wrapper->imageSwitch.setLookAndFeel (look);
            addAndMakeVisible (wrapper->imageSwitch);
            // Four switches to a row, for example i = 5 → (850, 350).
            wrapper->imageSwitch.setBounds (800 + 50 * (int) (i % 4), 300 + 50 * (int) (i / 4), 40, 40);
        }

        addAndMakeVisible (button.button);
        button.button.setBounds (800, 500, 60, 60);
        addAndMakeVisible (led);
        led.setBounds (900, 500, 20, 20);
        // The overlay is added as a hidden child.
        addChildComponent (lockOverlay);
        lockOverlay.setBounds (0, 0, 200, 200);
    }

    ~Gallery() override
    {
        // Looks outlive the controls (declared first); nothing else to undo.
    }

    // Knobs use the filmstrip look and a SliderAttachment on the tree's undo manager.
    template <typename Wrapper>
    void bindKnob (Wrapper& w, const juce::String& id, juce::Rectangle<int> bounds)
    {
        bindSlider (w.slider, id, bounds, filmLook);
        w.attachment = std::make_unique<zandrel::gui::SliderAttachment> (tree.getParameter (id), w.slider, tree.undoManager, false, true);
    }

    void bindSlider (VOReze_Slider& slider, const juce::String& id, juce::Rectangle<int> bounds, juce::LookAndFeel& look)
    {
        // The name is set to the parameter ID, which the tests use to reach the parameter from the
        // control.
        slider.setName (id);
        slider.setTreeState (tree);
        slider.setLookAndFeel (&look);
        slider.setMidiCCManager (manager);
        addAndMakeVisible (slider);
        slider.setBounds (bounds);
    }

    std::unique_ptr<ZD_FilmStripComponentWrapper> strip (int frames, const juce::String& id)
    {
        // The strip's picture is coded with stripTag (frames), and init binds it to the parameter
        // under this component.
        auto s = std::make_unique<ZD_FilmStripComponentWrapper> (Coded::strip (stripTag (frames), frames, 4), frames);
        s->init (this, tree, id);
        return s;
    }

    std::vector<juce::Component*> learnableControls()
    {
        // Lists the 5 sliders, then every strip, then the 9 switches.
        std::vector<juce::Component*> all { &knob.slider, &steppedKnob.slider, &fader.slider, &delayKnob.slider, &xmodFader.slider };

        for (auto& s : strips)
            all.push_back (s.get());

        for (auto* w : { &rockerSwitch, &lockSwitch, &ledSwitch, &squareSwitch, &syncSwitch, &retrigSwitch, &waveSwitch, &waveFileSwitch, &onOffSwitch })
            all.push_back (&w->imageSwitch);

        return all;
    }

    VellixAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
    zandrel::MidiCCManager& manager;

    // The looks are declared before the controls, so they are destroyed after them.
    Vellix_Filmstrip_LookAndFeel filmLook;
    Vellix_Slider_LookAndFeel faderLook;
    Vellix_RockerSwitchLookAndFeel rockerLook;
    FXLockSwitchLookAndFeel lockLook;
    FXOnOffSwitchLookAndFeel ledLook;
    Vellix_SquarePushSwitchLookAndFeel squareLook;
    Vellix_SyncSwitchLookAndFeel syncLook;
    Vellix_RetriggerSwitchLookAndFeel retrigLook;
    WaveformToggleButtonLookAndFeel waveLook { 0 };
    WaveformToggleButtonLookAndFeel waveFileLook { 4 };
    Vellix_OnOffRockerSwitchLookAndFeel onOffLook;

    ZD_ModdedKnobWrapper knob;
    // A 24-frame strip painted only in the middle band, like the small knob.
    ZD_ModdedKnobWrapper steppedKnob { Coded::strip (stripTag (24), 24, 20, 20, 0.4f, 0.6f), 24 };
    ZD_ModdedComponentWrapper fader { Coded::strip (Tag::faderCap, 1, 40, 60) };
    ZD_ModdedKnobWrapper delayKnob;
    // A 127-frame strip coded with stripTag (27), which is 127.
    ZD_XModComponentWrapper xmodFader { Coded::strip (stripTag (27), 127, 4), 127 };

    // Film strips of every frame count the editor uses, on parameters with as many steps
    // where the layout has one, else on continuous ones.
    std::vector<std::unique_ptr<ZD_FilmStripComponentWrapper>> strips = [this]
    {
        // Runs during member initialization, after processor, tree and manager are set, because
        // those are declared earlier.
        std::vector<std::unique_ptr<ZD_FilmStripComponentWrapper>> v;
        v.push_back (strip (2, ParameterIDs::DelayTimeLink));
        v.push_back (strip (3, ParameterIDs::ADSRRepeat));
        v.push_back (strip (4, ParameterIDs::KeyboardMode));
        v.push_back (strip (5, ParameterIDs::OctaveShift));
        v.push_back (strip (6, ParameterIDs::Polyphony));
        v.push_back (strip (16, ParameterIDs::SequencerLength));
        v.push_back (strip (24, ParameterIDs::BendRange));
        v.push_back (strip (49, ParameterIDs::ReverbDecay));
        v.push_back (strip (100, ParameterIDs::ReverbMix));
        v.push_back (strip (108, ParameterIDs::ReverbDecay));
        v.push_back (strip (127, ParameterIDs::ReverbMix));
        v.push_back (strip (128, ParameterIDs::StepVelocities[0]));
        return v;
    }();

    ZD_SwitchWrapper rockerSwitch, lockSwitch, ledSwitch, squareSwitch, syncSwitch, retrigSwitch, waveSwitch, waveFileSwitch, onOffSwitch;
    ZD_ButtonWrapper button { Coded::strip (Tag::squarePush, 4, 15, 15) };
    VOReze_Kortan_LED led { Coded::strip (Tag::redLed, 2, 10) };
    TranslucentOverlay lockOverlay;
};

/** A processor on temporary settings with the coded pictures and a gallery over it. */
class GalleryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The history is cleared so that processor construction leaves no undo step behind.
        processor = std::make_unique<VellixAudioProcessor>();
        processor->getUndoManager().clearUndoHistory();
        gallery = std::make_unique<Gallery> (*processor);
    }

    void TearDown() override
    {
        // Restores the modifier source a test may have replaced, then destroys the gallery before
        // the processor whose tree it refers to.
        zandrel::gui::setCurrentModifiersSource ({});
        gallery.reset();
        processor.reset();
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        // An unknown ID throws, so the test fails with the ID named rather than dereferencing
        // null.
        auto* p = processor->getParameterTree().getParameter (id);

        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());

        return *p;
    }

    float plain (const juce::String& id)
    {
        auto& p = parameter (id);
        // Converts the normalised value back to the parameter's own units.
        return p.convertFrom0to1 (p.getValue());
    }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        // Converts the plain value to 0..1 and sets it with a host notification, so attachments
        // and listeners react.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** Waits for the parameter tree to record pending changes in the undo history. */
    /** Every value set so far is in the parameter tree's state (the tree's own timer would
        put it there at some later moment, adding to the undo history) and the message thread
        has heard of it. */
    void settleParameters()
    {
        // Copying the state makes the tree record pending values now; the copy itself is
        // discarded.
        [[maybe_unused]] const auto flushed = processor->getParameterTree().copyState();
        deliverToMessageThread (*processor);
    }

    bool waitForUndoStep()
    {
        // Pumps the message loop until the undo manager has a step to undo, and reports whether
        // one arrived.
        return pumpUntil ([this]
                          { return processor->getUndoManager().canUndo(); });
    }

    // Constructed before SetUp and destroyed after TearDown, so the processor and gallery always
    // run on temporary settings with the coded pictures in place.
    TemporaryConfigHome configHome;
    GalleryImages images;
    std::unique_ptr<VellixAudioProcessor> processor;
    std::unique_ptr<Gallery> gallery;
};
} // namespace vellix::test
