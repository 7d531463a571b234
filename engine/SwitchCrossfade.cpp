/*
 * Fades a gain from 1 to 0, swaps the active slot to the value `select` stored once the gain
 * reaches 0, then fades back to 1. `process` moves the ramp in whole runs of samples rather than
 * one sample at a time, and stops once no request is pending.
 */
#include "engine/SwitchCrossfade.h"

#include <algorithm>
#include <cmath>

SwitchCrossfade::SwitchCrossfade() noexcept
{
    // At the default 44100 Hz and 0.02 s fade, the step is 1/882.
    set_sample_freq (rate);
}

void SwitchCrossfade::set_sample_freq (double sampleRate) noexcept
{
    rate = sampleRate;

    // 1 / max (rate x time, 1), with a rate that is not a finite number taken as a jump.
    const auto fadeSamples = rate * fadeTime;
    perSampleStep = (std::isfinite (fadeSamples) && fadeSamples > 1.0) ? 1.0 / fadeSamples : 1.0;

    // Only a running ramp takes the new step; a stopped one keeps step 0 until `process` starts
    // it.
    if (ramp.step != 0.0)
        ramp.step = perSampleStep;
}

void SwitchCrossfade::select (int value) noexcept
{
    pendingValue = value;
}

void SwitchCrossfade::process (long n) noexcept
{
    while (n > 0)
    {
        if (ramp.current == ramp.target)
        {
            if (ramp.target == 0.0)
            {
                // Silent point: the slot flips and takes the requested value.
                activeSlot ^= 1;
                slots[activeSlot] = pendingValue;
                pendingValue = -1;
                ramp.target = 1.0;
            }
            else if (pendingValue >= 0)
            {
                ramp.target = 0.0;
                active = true;
            }
            else
            {
                ramp.step = 0.0;
                active = false;
                break;
            }

            ramp.step = perSampleStep;
        }

        const double distance = std::abs (ramp.target - ramp.current);
        const auto samplesToTarget = long (std::ceil (distance / ramp.step));
        const long todo = std::min (n, std::max (samplesToTarget, 1L));
        const double moved = ramp.step * double (todo);

        ramp.current = moved >= distance ? ramp.target
                                         : ramp.current + (ramp.target > ramp.current ? moved : -moved);
        n -= todo;
    }

    // Both gains take the ramp's value at the end of the block.
    gains[0] = gains[1] = float (ramp.current);
}
