#pragma once

#include <cstdint>
#include <limits>

namespace zandrel::ohm::dsp
{
/** An exponential approach toward `target`.

    The curve aims at an asymptote `eps` beyond the target, so it crosses the target in a finite,
    precomputed number of samples (`count`) instead of creeping toward it forever. The value is
    offset + asymptote; every sample multiplies `offset` by `coef`.
*/
struct ExpSegment
{
    static constexpr std::int64_t neverEnds = std::numeric_limits<std::int64_t>::max();

    /** Aims the segment from the value v at the present target, eps and coef. */
    void start (float v) noexcept;

    /** As start(), but when the segment has to move its length is the given sample count instead
        of the one implied by the coefficient. */
    void start_with_count (float v, std::int64_t presetCount) noexcept;

    /** Jumps n samples ahead; lands exactly on the target when n reaches the end. */
    void advance (std::int64_t n) noexcept;

    float get_value() const noexcept { return offset + asymptote; }

    // A consistent resting state; every user aims the segment before its first use.
    float offset = 1.0f;
    float eps = 0.00390625f;
    float target = 0.0f;
    float coef = 0.99609375f;
    float asymptote = 0.0f;
    std::int64_t count = 1417;

private:
    // The inputs of the last length start() computed, and the length (NaN: none yet).
    float countedEps = std::numeric_limits<float>::quiet_NaN();
    float countedOffset = 0.0f, countedCoef = 0.0f;
    std::int64_t countedLength = 0;

    /** Places the asymptote for the start value v; returns false when v is already at the target. */
    bool aim (float v) noexcept;
};
} // namespace zandrel::ohm::dsp
