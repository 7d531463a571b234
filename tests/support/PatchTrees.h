/*
 * Builds in memory the value tree of one patch as a patch file stores it: a patch node holding a
 * metadata node, then a parameters node.
 */
#pragma once

#include "patchlibrary/PatchBrowserIDs.h"
#include "patchlibrary/PatchFile.h"

#include <map>

namespace vellix::test
{
/** A patch as the patch file holds it: the metadata fields (empty unless given) and one entry
    per parameter value. */
inline juce::ValueTree makePatchTree (const juce::String& name, const juce::String& collection,
                                      const std::map<juce::String, juce::String>& values,
                                      const juce::String& favourite = "0")
{
    juce::ValueTree metadata (metaDataID);

    // Every listed field is created empty first, so the tree has each property even when the
    // caller leaves it blank.
    for (const auto& id : { nameID, authorID, collectionID, notesID, categoryID, typesID, timbresID })
        metadata.setProperty (id, juce::String(), nullptr);

    metadata.setProperty (nameID, name, nullptr);
    metadata.setProperty (collectionID, collection, nullptr);
    metadata.setProperty (favID, favourite, nullptr);
    metadata.setProperty (instrumentID, "Vellix", nullptr);

    juce::ValueTree parameters (paramDataID);

    // A std::map iterates by sorted key, so parameter children come in id order whatever order the
    // caller wrote them.
    for (const auto& [id, value] : values)
    {
        juce::ValueTree param (PatchFile::parameterID);
        param.setProperty (PatchFile::idID, id, nullptr);
        param.setProperty (PatchFile::valueID, value, nullptr);
        parameters.appendChild (param, nullptr);
    }

    juce::ValueTree patch (PatchFile::patchID);
    patch.appendChild (metadata, nullptr);
    patch.appendChild (parameters, nullptr);
    return patch;
}
} // namespace vellix::test
