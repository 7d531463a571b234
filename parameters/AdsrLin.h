#pragma once

#include <cstdint>
#include <limits>

namespace zandrel::ohm::dsp
{
/** A linear ADSR advanced one sample per tick(), with a linear fall from the sustain level to 0
    over `slopeTime` (slope times of holdThreshold or more hold the level for that time instead).

    The owner writes the five time and level fields directly; they take effect when the next
    section starts.
*/
class AdsrLin
{
public:
    enum Section : std::int32_t
    {
        idle = 0,
        attack = 1,
        decay = 2,
        slope = 3,
        release = 4
    };

    static constexpr float holdThreshold = 1998.0f;
    static constexpr std::int64_t forever = std::numeric_limits<std::int64_t>::max();

    /** Starts the attack from the present value, so a retrigger does not drop to 0. */
    void note_on() noexcept;

    /** Advances one sample. */
    void tick() noexcept;

    /** Advances n samples: what n calls of tick() leave, the value summed step by step as
        they sum it. n <= 0 does nothing. */
    void advance (std::int64_t n) noexcept;

    /** Releases from the present value; does nothing when idle or already releasing. */
    void note_off() noexcept;

    /** Ends the present section and starts the one that follows it. */
    void set_next_section() noexcept;

    float sampleRate = 44100.0f;
    float attackTime = 0.01f;
    float decayTime = 0.1f;
    float sustainLevel = 0.85f;
    float slopeTime = 4.0f;
    float releaseTime = 0.25f;
    double value = 0.0;
    double step = 0.0;
    std::int64_t remaining = forever;
    std::int32_t section = idle;

private:
    /** Whole samples in a time, at least one. */
    std::int64_t section_length (float seconds) const noexcept;
    void go_idle() noexcept;
};
} // namespace zandrel::ohm::dsp
