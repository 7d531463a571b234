// libFuzzer target: SessionState::readBlock, which reads the block a host hands back from a
// session file that may be damaged or made elsewhere.
#include "ReaderChecks.h"

#include "parameters/StateNodes.h"
#include "plugin/SessionState.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace vellix::fuzz;
    namespace SN = Constants::StateNodes;

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    // libFuzzer's buffer is exactly `size` long, so a read past the block's end is reported.
    const auto state = SessionState::readBlock (data, (int) size);

    if (! state.isValid())
        return 0;

    if (! state.getType().toString().equalsIgnoreCase (SN::EntireStateNode.toString()))
        fail ("root other than STATE", state.getType().toString());

    checkTree (state);
    checkReadsBackAfterWriting (state);
    checkParameterValues (SessionState::findChildIgnoringCase (state, SN::ParameterStateNode));

    return 0;
}
