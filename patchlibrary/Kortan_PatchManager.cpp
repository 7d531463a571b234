#include "patchlibrary/Kortan_PatchManager.h"

#include "parameters/ParameterIDs.h"
#include "parameters/ProcessorParameterBase.h"
#include "parameters/UnisonModeRule.h"
#include "patchlibrary/PatchFile.h"

namespace
{
/** The parameter data with the keyboard mode and unison it leaves behind already resolved
    (UnisonModeRule), so that a patch or a session sounds the same whatever played before it,
    however its file orders the two, and the parameters never hold a pair that needs resolving
    afterwards. Values are taken as applyParameterData takes them. */
juce::ValueTree withUnisonModeResolved (juce::AudioProcessorValueTreeState& tree,
                                        const juce::ValueTree& parameterData,
                                        PatchFile::ValueSource source)
{
    auto* mode = tree.getParameter (ParameterIDs::KeyboardMode);
    auto* unison = tree.getParameter (ParameterIDs::Unison);

    if (mode == nullptr || unison == nullptr)
        return parameterData;

    // The value the data leaves in a parameter: its last usable entry, else the present one.
    const auto valueAfter = [&] (juce::RangedAudioParameter& parameter, bool& written)
    {
        auto plain = parameter.convertFrom0to1 (parameter.getValue());
        written = false;

        if (const auto* flags = zandrel::ProcessorParameterBase::from (&parameter))
            if (flags->locked.load() || (source == PatchFile::ValueSource::patch && ! flags->restorable.load()))
                return plain;

        for (const auto& child : parameterData)
        {
            if (child[PatchFile::idID].toString() != parameter.getParameterID())
                continue;

            if (const auto value = PatchFile::readParameterValue (child[PatchFile::valueID]))
            {
                plain = parameter.convertFrom0to1 (parameter.convertTo0to1 (*value));
                written = true;
            }
        }

        return plain;
    };

    bool modeWritten = false, unisonWritten = false;
    const auto modePlain = valueAfter (*mode, modeWritten);
    const auto unisonPlain = valueAfter (*unison, unisonWritten);
    const auto values = UnisonModeRule::fromPlain (modePlain, unisonPlain);
    const auto resolved = UnisonModeRule::resolve (values, unisonWritten);

    if (resolved == values)
        return parameterData;

    auto data = parameterData.createCopy();

    const auto write = [&data] (const juce::String& id, float plain)
    {
        for (auto child : data)
            if (child[PatchFile::idID].toString() == id)
                child.setProperty (PatchFile::valueID, plain, nullptr);

        if (! data.getChildWithProperty (PatchFile::idID, id).isValid())
        {
            juce::ValueTree entry (PatchFile::parameterID);
            entry.setProperty (PatchFile::idID, id, nullptr);
            entry.setProperty (PatchFile::valueID, plain, nullptr);
            data.appendChild (entry, nullptr);
        }
    };

    if (resolved.mode != values.mode)
        write (ParameterIDs::KeyboardMode, (float) resolved.mode);

    if (resolved.unison != values.unison)
        write (ParameterIDs::Unison, resolved.unison ? 1.0f : 0.0f);

    return data;
}
} // namespace

void Kortan_PatchManager::restoreParameters (juce::ValueTree parameterData)
{
    if (isUndoingOrRedoing())
        return;

    PatchFile::applyParameterData (*parameterTree, withUnisonModeResolved (*parameterTree, parameterData, PatchFile::ValueSource::patch));
}

void Kortan_PatchManager::restoreSessionParameters (juce::ValueTree parameterData)
{
    if (isUndoingOrRedoing())
        return;

    PatchFile::applyParameterData (*parameterTree,
                                   withUnisonModeResolved (*parameterTree, parameterData, PatchFile::ValueSource::session),
                                   PatchFile::ValueSource::session);
}
