#include "parameters/AdsrLin.h"

#include "parameters/ModulatorMath.h"

#include <algorithm>
#include <cmath>

namespace zandrel::ohm::dsp
{
std::int64_t AdsrLin::section_length (float seconds) const noexcept
{
    // The product is taken in single precision and truncated; the conversion is range-checked
    // because the times are written directly by the owner.
    const auto samples = std::trunc (seconds * sampleRate);
    return std::max<std::int64_t> (1, modulator_math::to_sample_count (samples));
}

void AdsrLin::go_idle() noexcept
{
    value = 0.0;
    step = 0.0;
    remaining = forever;
    section = idle;
}

void AdsrLin::note_on() noexcept
{
    section = attack;
    remaining = section_length (attackTime);
    step = (1.0 - value) / static_cast<double> (remaining);
}

void AdsrLin::tick() noexcept
{
    value += step;

    if (remaining-- <= 1)
        set_next_section();
}

void AdsrLin::advance (std::int64_t n) noexcept
{
    while (n > 0)
    {
        if (remaining <= 1)
        {
            tick(); // the section's last sample starts the next section
            --n;
            continue;
        }

        // Samples inside the section: each adds the step, none moves to the next section. A
        // step of 0 (a held level, idle) adds nothing.
        const auto inside = std::min (n, remaining - 1);

        if (step != 0.0)
            for (std::int64_t i = 0; i < inside; ++i)
                value += step;

        remaining -= inside;
        n -= inside;
    }
}

void AdsrLin::set_next_section() noexcept
{
    switch (section)
    {
        case idle:
            remaining = forever;
            break;

        case attack:
            section = decay;
            remaining = section_length (decayTime);
            value = 1.0;
            step = (static_cast<double> (sustainLevel) - 1.0) / static_cast<double> (remaining);
            break;

        case decay:
            section = slope;
            remaining = section_length (slopeTime);
            value = sustainLevel;
            step = slopeTime >= holdThreshold ? 0.0 : -static_cast<double> (sustainLevel) / static_cast<double> (remaining);
            break;

        case slope:
            if (std::abs (value) < 1e-9)
            {
                go_idle();
            }
            else
            {
                section = release;
                remaining = section_length (releaseTime);
                step = -value / static_cast<double> (remaining);
            }
            break;

        case release:
            go_idle();
            break;

        default:
            break;
    }
}

void AdsrLin::note_off() noexcept
{
    if (section == idle || section == release)
        return;

    section = slope;
    set_next_section();
}
} // namespace zandrel::ohm::dsp
