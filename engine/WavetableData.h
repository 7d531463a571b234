#pragma once

#include <array>
#include <cstddef>

namespace zandrel::ohm::dsp
{
/** Layout of a set of wavetables kept in one array: table k (0 .. MAXLEV) holds
    2^SIZELOG2 samples with UNRPRE guard samples before it and UNRPOST after it, so an
    interpolator can read around any index without wrapping. The highest level comes
    first in the array.

    The layout is fixed at compile time, so every reader sees the same values without
    any run-time initialisation.
*/
template <int MAXLEV, int SIZELOG2, typename DT, int UNRPRE, int UNRPOST>
class WavetableData
{
public:
    using DataType = DT;

    static constexpr int num_tables = MAXLEV + 1;
    static constexpr int guard_before = UNRPRE;
    static constexpr int guard_after = UNRPOST;
    static constexpr long table_stride = (1L << SIZELOG2) + UNRPRE + UNRPOST;
    static constexpr long total_length = num_tables * table_stride;

    static constexpr std::array<int, num_tables> _table_size_log2 = []
    {
        std::array<int, num_tables> t {};
        for (auto& v : t)
            v = SIZELOG2;
        return t;
    }();

    static constexpr std::array<long, num_tables> _table_size = []
    {
        std::array<long, num_tables> t {};
        for (auto& v : t)
            v = 1L << SIZELOG2;
        return t;
    }();

    /** Offset of sample 0 of table k in the shared array. */
    static constexpr std::array<long, num_tables> _table_index = []
    {
        std::array<long, num_tables> t {};
        for (int k = 0; k < num_tables; ++k)
            t[(std::size_t) k] = UNRPRE + long (MAXLEV - k) * table_stride;
        return t;
    }();
};

/** The oscillators' band-limited saw set: 13 levels of 4096 16-bit samples. */
using SawWavetableData = WavetableData<12, 12, short, 1, 2>;

static_assert (SawWavetableData::_table_index[12] == 1);
static_assert (SawWavetableData::_table_index[0] == 49189);
static_assert (SawWavetableData::total_length == 13 * 4099);
} // namespace zandrel::ohm::dsp
