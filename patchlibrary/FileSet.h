#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <unordered_set>

/** Hashes a file as juce::File compares two of them: by its full path, ignoring case where the
    file system does (as the comparison does, by each character's upper case), so a set of files
    finds one in constant time where a search through a list would have found it. */
struct FileHash
{
    size_t operator() (const juce::File& file) const
    {
        const auto& path = file.getFullPathName();
        return (size_t) (juce::File::areFileNamesCaseSensitive() ? path.hashCode64() : path.toUpperCase().hashCode64());
    }
};

using FileSet = std::unordered_set<juce::File, FileHash>;
