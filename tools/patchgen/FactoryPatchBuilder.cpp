#include "tools/patchgen/FactoryPatchBuilder.h"

#include "parameters/ProcessorParameterBase.h"
#include "parameters/TimeUnit.h"
#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"
#include "parameters/VellixParameterLayout.h"
#include "support/LayoutHost.h"

#include <cmath>

namespace
{
bool isWholeNumbered (const juce::RangedAudioParameter& parameter)
{
    return parameter.isDiscrete() || parameter.getNormalisableRange().interval >= 1.0f;
}

/** What the parameter tree stores for a parameter once its value is flushed. */
double storedValue (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    const auto data = PatchFile::createParameterData (state);
    return (double) data.getChildWithProperty (PatchFile::idID, id)[PatchFile::valueID];
}

juce::String joinTags (const juce::StringArray& tags)
{
    // The file form of a list: every item followed by a comma.
    juce::String text;

    for (const auto& tag : tags)
        text << tag << ",";

    return text;
}
} // namespace

//==============================================================================
// The real layout on the bare host the tests use: the tool never renders.
struct FactoryPatchBuilder::Layout : vellix::test::LayoutHost
{
};

FactoryPatchBuilder::FactoryPatchBuilder()
    : layout (std::make_unique<Layout>())
{
}

FactoryPatchBuilder::~FactoryPatchBuilder() = default;

juce::AudioProcessorValueTreeState& FactoryPatchBuilder::getParameterTree()
{
    return layout->state();
}

void FactoryPatchBuilder::resetToDefaults()
{
    for (auto* parameter : layout->host->getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

juce::ValueTree FactoryPatchBuilder::build (const PatchSource& source, juce::StringArray& errors)
{
    auto& state = getParameterTree();
    const auto errorsBefore = errors.size();
    resetToDefaults();

    for (const auto& setting : source.parameters)
    {
        const auto where = "line " + juce::String (setting.line) + ": " + setting.id + ": ";
        auto* parameter = state.getParameter (setting.id);

        if (parameter == nullptr)
        {
            errors.add (where + "no such parameter");
            continue;
        }

        // A loaded patch never sets such a parameter, so a value for it would only mislead.
        if (const auto* flags = zandrel::ProcessorParameterBase::from (parameter); flags != nullptr && ! flags->restorable.load())
        {
            errors.add (where + "not restored by patches");
            continue;
        }

        const auto& range = parameter->getNormalisableRange();

        // Ranges are floats: "0.2" must match a range that starts at 0.2f.
        if ((float) setting.value < range.start || (float) setting.value > range.end)
        {
            errors.add (where + juce::String (setting.value) + " is outside " + juce::String (range.start) + " .. "
                        + juce::String (range.end));
            continue;
        }

        if (isWholeNumbered (*parameter) && setting.value != std::floor (setting.value))
        {
            errors.add (where + "takes whole numbers only");
            continue;
        }

        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) setting.value));

        // A range with a step or a coarse mapping may store a different number than the
        // one written; the source must say what the patch holds.
        const auto stored = storedValue (state, setting.id);

        if (std::abs (stored - setting.value) > std::max (1.0e-5 * std::abs (setting.value), 1.0e-6))
            errors.add (where + juce::String (setting.value) + " is stored as " + juce::String (stored));
    }

    if (errors.size() != errorsBefore)
        return {};

    juce::ValueTree metadata { metaDataID };
    metadata.setProperty (nameID, source.name, nullptr);
    metadata.setProperty (authorID, source.author, nullptr);
    metadata.setProperty (collectionID, source.collection, nullptr);
    metadata.setProperty (notesID, source.notes, nullptr);
    metadata.setProperty (categoryID, source.category, nullptr);
    metadata.setProperty (typesID, joinTags (source.types), nullptr);
    metadata.setProperty (timbresID, joinTags (source.timbres), nullptr);
    metadata.setProperty (favID, source.favourite ? "1" : "0", nullptr);
    metadata.setProperty (instrumentID, PatchFile::instrumentName, nullptr);

    for (size_t i = 0; i < source.macroLabels.size(); ++i)
        if (source.macroLabels[i].isNotEmpty())
            metadata.setProperty (macroLabelID[i], source.macroLabels[i], nullptr);

    if (source.alpha)
        metadata.setProperty (alphaID, juce::String (*source.alpha), nullptr);

    juce::ValueTree patch { PatchFile::patchID };
    patch.appendChild (metadata, nullptr);
    patch.appendChild (PatchFile::createParameterData (state), nullptr);

    resetToDefaults();
    return patch;
}

juce::File FactoryPatchBuilder::fileFor (const juce::String& patchName, const juce::File& folder)
{
    if (patchName.isEmpty() || PatchFile::legalFileName (patchName) != patchName)
        return {};

    return folder.getChildFile (patchName + PatchFile::fileExtension);
}
