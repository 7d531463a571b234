#pragma once

#include "modules/SharedLib/CPT/zdlInput.h"

#include <memory>
#include <vector>

namespace zandrel::zdl
{
/** A read-only tree of named entries; names are full paths separated by "/" and
    compare exactly. */
class FileSystemProvider
{
public:
    virtual ~FileSystemProvider() = default;

    virtual bool IsPathFolder (const juce::String& path) = 0;
    virtual bool PathExists (const juce::String& path) = 0;

    /** Appends the names of the folder's direct children; leaves the vector alone
        when there is no such folder. */
    virtual void GetPathChildren (const juce::String& path, std::vector<juce::String>& children) = 0;

    /** A stream over the entry's bytes, or null when there is no such entry. */
    virtual std::unique_ptr<Input> CreateInputStreamForPath (const juce::String& path) = 0;

    /** The entry's content as a file on disk, or an empty file. */
    virtual juce::File GetJuceFileForPath (const juce::String& path) = 0;
};
} // namespace zandrel::zdl
