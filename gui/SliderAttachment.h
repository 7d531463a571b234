#pragma once

#include "parameters/AsyncAudioParameterListener.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zandrel::gui
{
/** Binds a slider to a host parameter in both directions.

    A drag writes the parameter inside one change gesture and, with an undo manager, one
    fresh undo transaction; parameter changes from any thread reach the slider on the
    message thread without notification, so they never come back as writes. A locked
    parameter is not followed, and a change of the slider is refused: the slider returns to
    the parameter's value, and the host hears of no gesture. Message thread only.
*/
class SliderAttachment : public juce::Slider::Listener
{
public:
    /** A null parameter leaves the slider unbound (a caller's mistake, caught in debug). */
    SliderAttachment (juce::RangedAudioParameter* parameter, juce::Slider& slider,
                      juce::UndoManager* undoManager, bool startAtDefault, bool syncEnabled);
    ~SliderAttachment() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    virtual void setValue (float plainValue);
    virtual void refreshComponent();

    /** The slider range the attachment installs for a parameter range: the same ends,
        interval and skew, with conversions and snapping done by a copy of the parameter's
        range. Given the slider, a skew later set on the slider (a decibel fader, a rebound
        cross-modulation fader) takes effect. */
    static juce::NormalisableRange<double> sliderRangeFor (const juce::NormalisableRange<float>& parameterRange,
                                                           const juce::Slider* slider = nullptr);

    juce::Slider& slider;
    // Follows the parameter: changes made on other threads reach the control at the next tick
    // of the instance's bridge, never through a posted message.
    zandrel::AsyncAudioParameterListener parameterFollower;
    juce::RangedAudioParameter* const parameter;
    juce::UndoManager* const undoManager;
    const bool syncEnabled;

private:
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAttachment)
};
} // namespace zandrel::gui
