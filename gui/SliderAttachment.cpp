#include "gui/SliderAttachment.h"

#include "gui/ShownValue.h"
#include "parameters/ProcessorParameterBase.h"

namespace zandrel::gui
{
juce::NormalisableRange<double> SliderAttachment::sliderRangeFor (const juce::NormalisableRange<float>& parameterRange,
                                                                  const juce::Slider* slider)
{
    // Each function keeps its own copy and takes the slider range's current ends (and, when
    // the slider is given, its current skew), so a range reshaped later on the slider
    // still converts consistently.
    using Range = juce::NormalisableRange<double>;

    auto follow = [slider] (juce::NormalisableRange<float>& copy, double start, double end)
    {
        copy.start = (float) start;
        copy.end = (float) end;

        if (slider != nullptr)
        {
            copy.skew = (float) slider->getSkewFactor();
            copy.symmetricSkew = slider->isSymmetricSkew();
        }
    };

    auto from0To1 = [copy = parameterRange, follow] (double start, double end, double proportion) mutable
    {
        follow (copy, start, end);
        return (double) copy.convertFrom0to1 ((float) proportion);
    };

    auto to0To1 = [copy = parameterRange, follow] (double start, double end, double value) mutable
    {
        follow (copy, start, end);
        return (double) copy.convertTo0to1 ((float) value);
    };

    auto snap = [copy = parameterRange, follow] (double start, double end, double value) mutable
    {
        follow (copy, start, end);
        return (double) copy.snapToLegalValue ((float) value);
    };

    Range range ((double) parameterRange.start, (double) parameterRange.end,
                 std::move (from0To1), std::move (to0To1), std::move (snap));
    range.interval = (double) parameterRange.interval;
    range.skew = (double) parameterRange.skew;
    range.symmetricSkew = parameterRange.symmetricSkew;
    return range;
}

SliderAttachment::SliderAttachment (juce::RangedAudioParameter* parameterToUse, juce::Slider& sliderToUse,
                                    juce::UndoManager* undoManagerToUse, bool startAtDefault, bool shouldSync)
    : slider (sliderToUse)
    , parameter (parameterToUse)
    , undoManager (undoManagerToUse)
    , syncEnabled (shouldSync)
{
    jassert (parameter != nullptr);

    if (parameter == nullptr)
        return;

    // The control shows what the parameter holds now (the newest value, snapped as the
    // parameter stores it), whichever change the delivery stands for.
    parameterFollower.attachToValueTreeParameter (
        parameter, [this] (float)
        { setValue (parameter->convertFrom0to1 (parameter->getValue())); },
        false);

    slider.setName (parameter->getParameterID());
    slider.setNormalisableRange (sliderRangeFor (parameter->getNormalisableRange(), &slider));

    const auto& range = parameter->getNormalisableRange();
    slider.setDoubleClickReturnValue (true, (double) range.convertFrom0to1 (parameter->getDefaultValue()),
                                      juce::ModifierKeys::noModifiers);

    if (syncEnabled)
    {
        const auto initial = startAtDefault ? range.convertFrom0to1 (parameter->getDefaultValue())
                                            : range.convertFrom0to1 (parameter->getValue());
        slider.setValue ((double) initial, juce::dontSendNotification);
    }

    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    if (parameter != nullptr)
        slider.removeListener (this);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! syncEnabled || parameter == nullptr)
        return;

    // A lock keeps out whatever the user does with a control (keys and the wheel too, on a
    // control that can still take them): the control goes back to the value the parameter
    // holds, and neither the parameter nor the host hears of the change.
    if (ProcessorParameterBase::isLocked (parameter))
    {
        showValue (slider, (double) parameter->convertFrom0to1 (parameter->getValue()));
        return;
    }

    const auto normalised = parameter->convertTo0to1 ((float) slider.getValue());

    if (! juce::approximatelyEqual (parameter->getValue(), normalised))
        parameter->setValueNotifyingHost (normalised);
}

void SliderAttachment::sliderDragStarted (juce::Slider*)
{
    // A locked parameter takes no change, so the host hears of no gesture either.
    if (parameter == nullptr || ProcessorParameterBase::isLocked (parameter))
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    gestureOpen = true;
    parameter->beginChangeGesture();
}

void SliderAttachment::sliderDragEnded (juce::Slider*)
{
    if (parameter != nullptr && std::exchange (gestureOpen, false))
        parameter->endChangeGesture();
}

void SliderAttachment::setValue (float plainValue)
{
    if (! syncEnabled || parameter == nullptr || ProcessorParameterBase::isLocked (parameter))
        return;

    showValue (slider, (double) plainValue);
}

void SliderAttachment::refreshComponent()
{
    if (! syncEnabled || parameter == nullptr)
        return;

    // A value that is not a number would never settle (see showValue).
    if (const auto plain = (double) parameter->convertFrom0to1 (parameter->getValue()); std::isfinite (plain))
        slider.setValue (plain, juce::sendNotificationAsync);
}
} // namespace zandrel::gui
