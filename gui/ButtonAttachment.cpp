#include "gui/ButtonAttachment.h"

#include "parameters/ProcessorParameterBase.h"

namespace zandrel::gui
{
ButtonAttachment::ButtonAttachment (juce::RangedAudioParameter* parameterToUse, juce::Button& buttonToUse,
                                    juce::UndoManager* undoManagerToUse, bool)
    : button (buttonToUse)
    , parameter (parameterToUse)
    , undoManager (undoManagerToUse)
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

    button.setName (parameter->getParameterID());
    button.setToggleState (parameter->getValue() >= 0.5f, juce::dontSendNotification);
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    if (parameter != nullptr)
        button.removeListener (this);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    // The toggle is set without notification when following the parameter, so a click
    // reaching here while following is not expected; it is still handled as a user click.
    if (parameter == nullptr || ! (isEnabled || ignoreCallbacks))
        return;

    // A lock keeps out every click and key on the switch, as it does on a knob:
    // the switch goes back to what the parameter holds, and nothing else hears of it.
    if (ProcessorParameterBase::isLocked (parameter))
    {
        const juce::ScopedValueSetter<bool> guard (ignoreCallbacks, true);
        button.setToggleState (parameter->getValue() >= 0.5f, juce::dontSendNotification);
        return;
    }

    const auto target = parameter->convertTo0to1 (button.getToggleState() ? 1.0f : 0.0f);

    if (juce::approximatelyEqual (parameter->getValue(), target))
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (target);
    parameter->endChangeGesture();
}

void ButtonAttachment::setValue (float plainValue)
{
    if (! isEnabled || parameter == nullptr || ProcessorParameterBase::isLocked (parameter))
        return;

    const juce::ScopedValueSetter<bool> guard (ignoreCallbacks, true);
    button.setToggleState (plainValue >= 0.5f, juce::dontSendNotification);
}

void ButtonAttachment::refreshComponent()
{
    if (! isEnabled || parameter == nullptr)
        return;

    button.setToggleState (parameter->getValue() >= 0.5f, juce::sendNotificationSync);
}
} // namespace zandrel::gui
