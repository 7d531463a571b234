#pragma once

#include "tools/patchgen/PatchSource.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Turns patch sources into complete patch trees on the instrument's real parameter layout:
    every host parameter starts at its default, the source's overrides are set the way the
    host sets them, and the `parameter_data` is the product's own snapshot of the tree, so a
    factory patch holds exactly what a save from the instrument would hold.

    Message thread (the parameter tree is built on it).
*/
class FactoryPatchBuilder
{
public:
    FactoryPatchBuilder();
    ~FactoryPatchBuilder();

    /** The `patch` tree of a source, or an invalid tree with the reasons in errors: an
        unknown or unrestorable parameter, a value outside its range, a fraction for a
        whole-numbered parameter, or a value the range would store differently. */
    juce::ValueTree build (const PatchSource& source, juce::StringArray& errors);

    /** The file a patch of this name is written to inside a folder: its name and ".xml".
        Invalid when the name would not survive as a file name unchanged. */
    static juce::File fileFor (const juce::String& patchName, const juce::File& folder);

    /** The tree the patches are built on; every parameter at its default between builds. */
    juce::AudioProcessorValueTreeState& getParameterTree();

private:
    void resetToDefaults();

    struct Layout;
    std::unique_ptr<Layout> layout;
};
