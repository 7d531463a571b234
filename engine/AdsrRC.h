#pragma once

#include "engine/ExpSegment.h"

#include <cstdint>

namespace zandrel::ohm::dsp
{
/** The voice's analogue-style ADSR: each section is a capacitor-charge shaped ExpSegment, and the
    envelope is rendered in whole runs of samples between section changes.

    The owner reads `value` (the level of the next sample) and `section` (0 idle, 1 attack, 2 decay,
    3 sustain, 4 release) directly and writes `releaseEps` directly; everything else goes through
    the setters so the active segment is re-aimed without a jump.
*/
class AdsrRC
{
public:
    enum Section : std::int32_t
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustain = 3,
        release = 4
    };

    AdsrRC() noexcept;

    void set_sample_freq (float sr) noexcept;
    void set_attack_time (float t) noexcept;
    void set_decay_time (float t) noexcept;
    void set_sustain_level (float s) noexcept;
    void set_release_time (float t) noexcept;

    void note_on() noexcept;
    void note_off() noexcept;

    /** Writes n envelope samples to out. */
    void process_block (float* out, std::int64_t n) noexcept;

    float sampleRate = 0.0f;
    float attackTime = 0.005f;
    float attackRatio = 1.5f;
    float decayTime = 0.05f;
    float sustainTime = 1999.0f; // >= holdThreshold: the sustain level holds
    float sustainLevel = 0.75f;
    float releaseTime = 0.1f;
    float releaseEps = 0.001f;
    float value = 0.0f;
    std::int32_t section = idle;

    ExpSegment attackSegment, decaySegment, sustainSegment, releaseSegment;

    static constexpr float holdThreshold = 1999.0f;

private:
    // Segments are looked up by section rather than stored as pointers, so copies stay consistent.
    ExpSegment* segment_for (std::int32_t s) noexcept;
    /** The segment of the active section, or nullptr when idle. */
    ExpSegment* current_segment() noexcept { return segment_for (section); }

    void aim_attack() noexcept;
    void aim_decay() noexcept;
    void aim_sustain() noexcept;
    void aim_release() noexcept;

    /** Passes every section whose segment has already ended, starting the next from `value`. */
    void settle() noexcept;

    std::int64_t decay_sample_count() const noexcept;
};
} // namespace zandrel::ohm::dsp
