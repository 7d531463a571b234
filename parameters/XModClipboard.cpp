#include "parameters/XModClipboard.h"

#include "parameters/ParameterIDs.h"
#include "parameters/XModParameterIDs.h"

XModClipboard::XModClipboard (juce::AudioProcessorValueTreeState& state)
    : valueTreeState (&state)
    , target (state.getParameter (ParameterIDs::VCFFreq))
{
    content.fill ({ juce::String(), 0.0f });
}

void XModClipboard::copyFrom (const juce::RangedAudioParameter& source)
{
    const auto baseID = source.getParameterID();
    copiedShape.reset();

    for (size_t i = 0; i < content.size(); ++i)
    {
        const auto& suffix = ParameterIDs::XModParamSuffixArray[i];
        auto* subParameter = valueTreeState->getParameter (baseID + suffix);

        // Every modulatable parameter has its 14 sub-parameters; anything else is a caller error.
        jassert (subParameter != nullptr);
        const auto value = subParameter != nullptr ? subParameter->getValue() : 0.0f;
        content[i] = { suffix, value };

        if (subParameter != nullptr && suffix == zandrel::XModParameterIDs::LfoShape)
            copiedShape = CopiedShape { value, subParameter->convertFrom0to1 (value) };
    }

    hasContent = true;
}

void XModClipboard::paste()
{
    if (target == nullptr || ! hasContent || valueTreeState == nullptr)
        return;

    // The state records parameter changes in the undo history only when it flushes them to
    // its tree (on a timer), so flush on both sides: earlier edits stay in their own step and
    // the 14 pasted values land in this one.
    auto* undoManager = valueTreeState->undoManager;

    if (undoManager != nullptr)
    {
        flushToUndoHistory();
        undoManager->beginNewTransaction();
    }

    const auto baseID = target->getParameterID();

    for (const auto& [suffix, storedValue] : content)
    {
        // An entry never filled would name the base parameter itself.
        if (suffix.isEmpty())
            continue;

        auto* subParameter = valueTreeState->getParameter (baseID + suffix);

        if (subParameter == nullptr)
        {
            jassertfalse; // the target has no such sub-parameter: skip it
            continue;
        }

        auto value = storedValue;

        if (suffix == zandrel::XModParameterIDs::LfoShape && copiedShape.has_value()
            && copiedShape->normalised == storedValue)
        {
            const auto& range = subParameter->getNormalisableRange();
            value = subParameter->convertTo0to1 (juce::jlimit (range.start, range.end, copiedShape->plain));
        }

        // The same as setValueNotifyingHost: the engine, the host and the undo history hear it.
        subParameter->setValue (value);
        subParameter->sendValueChangedMessageToListeners (value);
    }

    if (undoManager != nullptr)
    {
        flushToUndoHistory();
        undoManager->beginNewTransaction();
    }
}

void XModClipboard::flushToUndoHistory()
{
    // Copying the state is the public way to have it write pending parameter values now.
    [[maybe_unused]] const auto flushed = valueTreeState->copyState();
}
