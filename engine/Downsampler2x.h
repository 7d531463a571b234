#pragma once

#include "engine/Downsampler2xInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zandrel::ohm::dsp
{
/** Halves the sample rate with a polyphase IIR half-band low-pass: two parallel chains
    of first-order all-pass sections, even coefficients on path A (fed by the second
    sample of each input pair), odd ones on path B (fed by the first).

    Coefficients come from PolyphaseIir2Designer.
*/
template <int NC>
class Downsampler2x : public Downsampler2xInterface
{
    static_assert (NC > 0, "a decimator needs at least one all-pass section");

public:
    static constexpr int numCoefs = NC;

    Downsampler2x() noexcept = default;

    void set_coefs (const float* newCoefs) noexcept override
    {
        std::copy (newCoefs, newCoefs + NC, coefs);
    }

    void set_coefs (const std::vector<double>& newCoefs) noexcept override
    {
        const auto num = std::min (int (newCoefs.size()), NC);
        for (int i = 0; i < num; ++i)
            coefs[i] = float (newCoefs[(size_t) i]);
    }

    float process_sample (const float in[2]) noexcept override
    {
        // The tiny constant rides through the all-pass chains (unity gain at DC) and keeps
        // their states out of the subnormal range when the input falls silent.
        float pathA = in[1] + antiDenormal;
        float pathB = in[0] + antiDenormal;

        for (int i = 0; i < NC; i += 2)
            pathA = allpass (i, pathA);

        for (int i = 1; i < NC; i += 2)
            pathB = allpass (i, pathB);

        return 0.5f * (pathA + pathB);
    }

    void process_block (float* out, const float* in, long n) noexcept override
    {
        if constexpr (NC % 2 == 0)
        {
            processBlockTwoLanes (out, in, n);
            return;
        }

        // process_sample with the states in locals: as members they could alias `out`, and
        // every sample would store and reload them.
        float c[NC], xs[NC], ys[NC];
        std::copy (std::begin (coefs), std::end (coefs), c);
        std::copy (std::begin (x), std::end (x), xs);
        std::copy (std::begin (y), std::end (y), ys);

        const auto allpassLocal = [&c, &xs, &ys] (int i, float v) noexcept
        {
            const float w = (v - ys[i]) * c[i] + xs[i];
            xs[i] = v;
            ys[i] = w;
            return w;
        };

        for (long j = 0; j < n; ++j)
        {
            float pathA = in[2 * j + 1] + antiDenormal;
            float pathB = in[2 * j] + antiDenormal;

            for (int i = 0; i < NC; i += 2)
                pathA = allpassLocal (i, pathA);

            for (int i = 1; i < NC; i += 2)
                pathB = allpassLocal (i, pathB);

            out[j] = 0.5f * (pathA + pathB);
        }

        std::copy (xs, xs + NC, x);
        std::copy (ys, ys + NC, y);
    }

    /** process_block with the two paths as two lanes of one vector, section k of path A
        beside section k of path B: the same operations in the same order on each lane, so
        the same results as one path after the other. */
    void processBlockTwoLanes (float* out, const float* in, long n) noexcept
    {
        using Lanes = float __attribute__ ((vector_size (16)));
        constexpr int numSections = NC / 2;
        Lanes c[numSections], xs[numSections], ys[numSections];

        for (int k = 0; k < numSections; ++k)
        {
            c[k] = Lanes { coefs[2 * k], coefs[2 * k + 1], 0.0f, 0.0f };
            xs[k] = Lanes { x[2 * k], x[2 * k + 1], 0.0f, 0.0f };
            ys[k] = Lanes { y[2 * k], y[2 * k + 1], 0.0f, 0.0f };
        }

        for (long j = 0; j < n; ++j)
        {
            auto v = Lanes { in[2 * j + 1], in[2 * j], 0.0f, 0.0f } + antiDenormal;

            for (int k = 0; k < numSections; ++k)
            {
                const auto w = (v - ys[k]) * c[k] + xs[k];
                xs[k] = v;
                ys[k] = w;
                v = w;
            }

            out[j] = 0.5f * (v[0] + v[1]);
        }

        for (int k = 0; k < numSections; ++k)
        {
            x[2 * k] = xs[k][0];
            x[2 * k + 1] = xs[k][1];
            y[2 * k] = ys[k][0];
            y[2 * k + 1] = ys[k][1];
        }
    }

    void clear_buffers() noexcept override
    {
        std::fill (std::begin (x), std::end (x), 0.0f);
        std::fill (std::begin (y), std::end (y), 0.0f);
    }

    /** Whether every state of the all-pass chains lies within +-limit. */
    bool is_at_rest (float limit) const noexcept
    {
        for (int i = 0; i < NC; ++i)
            if (! (std::abs (x[i]) <= limit && std::abs (y[i]) <= limit))
                return false;

        return true;
    }

    bool check_denormal() const noexcept override
    {
        for (const auto v : y)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &v, sizeof (bits));

            if ((bits & 0x7f800000u) == 0 && (bits & 0x007fffffu) != 0)
                return false;
        }

        return true;
    }

protected:
    static constexpr float antiDenormal = 1.0e-20f;

    float allpass (int i, float v) noexcept
    {
        const float w = (v - y[i]) * coefs[i] + x[i];
        x[i] = v;
        y[i] = w;
        return w;
    }

    float coefs[NC] {};
    float x[NC] {};
    float y[NC] {};
};

extern template class Downsampler2x<3>;
extern template class Downsampler2x<8>;
} // namespace zandrel::ohm::dsp
