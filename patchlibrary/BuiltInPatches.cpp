#include "patchlibrary/BuiltInPatches.h"

#include "patchlibrary/PatchFileReader.h"

#include <VellixBuiltInPatches.h>

namespace BuiltInPatches
{
juce::ValueTree createInit()
{
    // Read as every patch file is read: what applies to the installed file applies to this.
    return PatchFile::parseXml (VellixBuiltInPatches::Init_xml, (size_t) VellixBuiltInPatches::Init_xmlSize);
}
} // namespace BuiltInPatches
