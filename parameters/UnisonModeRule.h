#pragma once

#include <algorithm>
#include <cmath>

namespace UnisonModeRule
{
/** Values of the KeyboardMode parameter that the rule names. */
constexpr int mono = 0;
constexpr int poly = 3;

/** The keyboard mode and the unison switch, as one setting. */
struct Pair
{
    int mode = mono;
    bool unison = false;

    constexpr bool operator== (const Pair& other) const noexcept { return mode == other.mode && unison == other.unison; }
};

/** The pair as the engine takes plain values: rounded, halves away from zero. */
inline Pair fromPlain (float modeValue, float unisonValue) noexcept
{
    const auto mode = std::isfinite (modeValue) ? (int) std::round (modeValue) : mono;
    return { std::clamp (mode, mono, poly), std::isfinite (unisonValue) && std::round (unisonValue) != 0.0f };
}

/** The setting that holds once the pair has taken these values. Unison plays every voice on
    one key, so it never runs beside Poly: when both are asked for, Unison wins and the mode
    becomes Mono, unless only the mode was written since the pair last agreed (Poly chosen
    while Unison was on), which turns Unison off. A patch, a session and a host that sets both
    write Unison, so they end on Mono whatever they held before and in whichever order the
    values arrived. */
constexpr Pair resolve (Pair values, bool unisonWritten) noexcept
{
    if (values.mode != poly || ! values.unison)
        return values;

    return unisonWritten ? Pair { mono, true } : Pair { poly, false };
}
} // namespace UnisonModeRule
