// libFuzzer target: SessionState::readBlock, which reads the block a host hands back from a
// session file that may be damaged or made elsewhere.
#include "ReaderChecks.h"

#include "parameters/StateNodes.h"
#include "plugin/SessionState.h"

#include <cmath>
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

    // The per-instance tree a restore takes: only numbers and flags its readers can use.
    const auto restored = SessionState::readProcessorState (SessionState::findChildIgnoringCase (state, SN::ProcessorStateNode));

    if (restored.getNumChildren() != 0)
        fail ("restored per-instance tree with children");

    for (int i = 0; i < restored.getNumProperties(); ++i)
    {
        const auto& value = restored.getProperty (restored.getPropertyName (i));

        if (! (value.isBool() || value.isInt() || (value.isDouble() && std::isfinite ((double) value))))
            fail ("restored per-instance value that is no usable number", restored.getPropertyName (i).toString());
    }

    return 0;
}
