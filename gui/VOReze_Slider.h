#pragma once

#include "gui/TooltipHandler.h"

#include "gui/MidiMappable_GUI_Base.h"
#include "parameters/AsyncAudioParameterListener.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The slider behind every knob and fader of the editor. It draws nothing itself: its
    look draws it from the images it carries. It reports clicks and wheel moves, trims its
    hit area to the drawn control, snaps tempo-synchronised values to musical notches while
    its sync parameter is on, and carries the cross-modulation activity its look shows as a
    glow. Message thread only. */
class VOReze_Slider : public juce::Slider,
                      public juce::ValueTree::Listener,
                      public zandrel::gui::MidiMappable_GUI_Base,
                      public zandrel::gui::TooltipClient
{
public:
    /** A film strip (or a fader's cap) with its frame count. */
    VOReze_Slider (juce::Image image, int numFrames);
    /** A film strip of 127 frames with its glow strip; the count argument is not used. */
    VOReze_Slider (juce::Image image, juce::Image glow, int);
    ~VOReze_Slider() override;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sliderClicked (VOReze_Slider*) { }
        virtual void itemDropped (VOReze_Slider*) { }
        virtual void sliderMouseWheeled (VOReze_Slider*) { }
    };

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }
    using juce::Slider::addListener;
    using juce::Slider::removeListener;

    /** Makes this a timebase slider: values snap to the notches while the sync parameter
        is on (Shift bypasses), and the wheel is off. The flag is not used. */
    void setIsTimebaseSlider (bool, std::vector<float> notchList, juce::RangedAudioParameter* syncParameter);

    /** The value a typed entry sets: while synced, the notch nearest to it. */
    double typedValue (double plainValue) const;

    /** A typed value for the bound parameter; synced, it takes its notch. */
    void sendUpdate (juce::String text) override;

    virtual void setTreeState (juce::AudioProcessorValueTreeState& state) { treeState = &state; }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    /** True while a wheel move is handled: the framework announces it as a drag start like a
        press, and drag-start handlers that act on presses only tell the two apart by this. */
    bool isWheelMoving() const noexcept { return wheelMoving; }
    /** An arrow key moves the value as a gesture of its own, announced as a drag start too. */
    bool keyPressed (const juce::KeyPress&) override;
    /** True while such a key is handled. */
    bool isKeyMoving() const noexcept { return keyMoving; }
    bool hitTest (int x, int y) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override { }
    double snapValue (double attemptedValue, DragMode) override;

    /** The part of a slider of this size and style that takes clicks. */
    static juce::Rectangle<int> hitArea (SliderStyle style, int width, int height);
    /** Where a fader's look draws its cap for the value position sliderPos: at its natural
        size, centred on the position, from the left edge. Empty without a cap. */
    static juce::Rectangle<int> faderCapArea (float sliderPos, const juce::Image& cap);
    /** The notch nearest to x on an ascending list; a value halfway between two notches
        goes to the larger. An empty list leaves x as it is. */
    static float nearestNotch (const std::vector<float>& notchList, float x);
    /** The activity a look shows for these sub-parameter values. */
    static float xmodAmountFor (float lfoDepth, float envAmount);

    juce::Image stripImage;
    int numFrames = 127;
    juce::ListenerList<Listener> listeners;
    bool isXModdable = false;
    float lfoDepthAmount = 0.0f;
    float envAmountMagnitude = 0.0f;
    float xmodAmount = 0.0f;
    juce::AudioProcessorValueTreeState* treeState = nullptr;
    juce::Image thumbImage;
    juce::Image glowImage;
    juce::Image thumbOverlayImage;
    bool isTimebase = false;
    bool isSynced = false;
    zandrel::AsyncAudioParameterListener syncListener;
    std::vector<float> notches;
    bool snapsOnCommandKey = false;
    bool isXModTarget = false;
    bool isXModPanelShown = false;
    /** Pixels a fader's travel ends above its usual lowest point, where the fader reaches
        past the area its panel shows: the cap at 0 then stays whole and grabbable. */
    int travelEndInset = 0;
    /** Pixels a fader's travel starts below its usual highest point, where a display stands
        over the top of the fader: the cap at its highest value then stays below it. */
    int travelStartInset = 0;

private:
    bool wheelMoving = false;
    bool keyMoving = false;

    void initialise();
    void syncChanged (bool synced);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VOReze_Slider)
};
