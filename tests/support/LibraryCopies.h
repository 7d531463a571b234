#pragma once

#include <juce_core/juce_core.h>

namespace vellix::test
{
/** Every file beside the library file whose name tells it is the library or one of its copies,
    or one on the way to be (hidden temporary files included), by name. */
inline juce::StringArray libraryFilesBeside (const juce::File& libraryFile)
{
    juce::StringArray names;

    for (const auto& file : libraryFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
        if (file.getFileName().contains ("UPB_md_lib"))
            names.add (file.getFileName());

    names.sort (false);
    return names;
}
} // namespace vellix::test
