#pragma once

#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace vellix::host::test
{
/** Whether this binary is mapped into the process right now (without loading it). */
inline bool isLoaded (const juce::File& binary)
{
    auto* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);

    if (handle != nullptr)
        dlclose (handle);

    return handle != nullptr;
}
} // namespace vellix::host::test
