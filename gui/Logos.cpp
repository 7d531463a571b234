/*
 * Finds a picture compiled into the binary by its original file name, searching the resource list
 * in order, and decodes it through the shared image store. The two logo getters are that search
 * with fixed names.
 */
#include "gui/Logos.h"

#include "gui/SharedImages.h"

#include <BinaryData.h>

namespace Logos
{
juce::Image getCompiledPicture (const char* fileName)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* name = BinaryData::namedResourceList[i];

        if (juce::String (BinaryData::getNamedResourceOriginalFilename (name)) != fileName)
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        // The first resource whose original name matches is used; a null data pointer gives a null
        // image.
        return data != nullptr ? SharedImages::getFromMemory (data, size) : juce::Image();
    }

    return {};
}

juce::Image getHeaderLogo() { return getCompiledPicture ("ZD-grey.png"); }

juce::Image getLogo() { return getCompiledPicture ("ZD-logo-white-orange-dot.png"); }
} // namespace Logos
