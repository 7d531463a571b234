// libFuzzer target: PatchFile::parseXml, the strict reader of patch files from users' folders
// and shared collections.
#include "ReaderChecks.h"

#include "patchlibrary/PatchBrowserIDs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace vellix::fuzz;

    const auto tree = PatchFile::parseXml (data, size);

    if (! tree.isValid())
        return 0;

    checkTree (tree);
    checkReadsBackAfterWriting (tree);

    if (tree.hasType (PatchFile::patchID))
        checkParameterValues (tree.getChildWithName (paramDataID));

    return 0;
}
