#pragma once

#include "parameters/LfoOscChaosin.h"
#include "parameters/LfoOscInterface.h"
#include "parameters/LfoOscNoise.h"
#include "parameters/LfoOscNPhase.h"
#include "parameters/LfoOscPhaseShape.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zandrel::ohm::dsp
{
/** The engine's low-frequency oscillator: a period in seconds, one of eleven shapes, optional
    sample-and-hold and optional exponential smoothing of the output.

    It is advanced in blocks with tick() and read between blocks. The shape object lives inside the
    module and is replaced in place, so nothing here allocates.

    Shape numbers: 0 sine, 1 triangle, 2 square, 3 saw, 4 half-cosine, 5 white noise, 6 brown noise,
    7 red noise, 8 unipolar square, 9 N-phase sine, 10 chaotic sine.
*/
class LfoModule
{
public:
    static constexpr int numShapes = 11;

    LfoModule() noexcept;
    ~LfoModule();

    LfoModule (const LfoModule& other) noexcept;
    LfoModule& operator= (const LfoModule& other) noexcept;

    void set_sample_freq (float sr) noexcept;
    /** Period in seconds. */
    void set_period (float seconds) noexcept;
    /** Changes the shape, keeping phase, rate, variations and hold/smoothing settings. Numbers
        outside 0..10 are stored but leave the present shape in place. */
    void set_type (int t) noexcept;
    /** Advances n samples. */
    void tick (long n) noexcept;

    /** Hold step as a fraction of the period; 0.000001 or less turns sample-and-hold off. */
    void set_snh (float fraction) noexcept;
    /** Smoothing time as a fraction of the period; 0 or less turns smoothing off. */
    void set_smooth (float amount) noexcept;
    void set_variation (int index, float value) noexcept;
    void set_phase (double p) noexcept;
    void clear_buffers() noexcept;

    /** Where the white and brown noise and the chaotic sine start drawing each time they are
        built. Owners give one derived from what the module is, so that two instances in the same
        state play the same samples. A seeded shape in place is built again from it. */
    void set_seed (std::uint32_t s) noexcept;
    std::uint32_t get_seed() const noexcept { return seed; }

    /** The output: smoothed when smoothing is on, else held when sample-and-hold is on, else the
        shape's own value. */
    float get_val() const noexcept;

    double get_phase() const noexcept { return oscillator->do_get_phase(); }
    int get_type() const noexcept { return type; }
    float get_period() const noexcept { return period; }
    float get_sample_freq() const noexcept { return sampleRate; }
    bool is_snh_on() const noexcept { return snhOn; }
    bool is_smooth_on() const noexcept { return smoothOn; }
    double get_snh_pos() const noexcept { return snhPos; }
    float get_smooth_coef() const noexcept { return smoothCoef; }

    /** The present shape, for owners that reset or re-phase it without touching the hold state. */
    LfoOscInterface& get_oscillator() noexcept { return *oscillator; }
    const LfoOscInterface& get_oscillator() const noexcept { return *oscillator; }

private:
    static constexpr std::size_t storageSize = std::max ({ sizeof (LfoOscSin), sizeof (LfoOscTriangle),
                                                           sizeof (LfoOscSquare), sizeof (LfoOscSaw),
                                                           sizeof (LfoOscHalfCos), sizeof (LfoOscNoiseWhite),
                                                           sizeof (LfoOscNoiseBrown), sizeof (LfoOscNoiseRed),
                                                           sizeof (LfoOscUnipolarSqr), sizeof (LfoOscNPhase),
                                                           sizeof (LfoOscChaosin) });
    static constexpr std::size_t storageAlign = std::max ({ alignof (LfoOscSin), alignof (LfoOscTriangle),
                                                            alignof (LfoOscSquare), alignof (LfoOscSaw),
                                                            alignof (LfoOscHalfCos), alignof (LfoOscNoiseWhite),
                                                            alignof (LfoOscNoiseBrown), alignof (LfoOscNoiseRed),
                                                            alignof (LfoOscUnipolarSqr), alignof (LfoOscNPhase),
                                                            alignof (LfoOscChaosin) });

    /** Constructs shape t (0..10) in the storage, as a fresh object or as a copy of `source`. */
    void construct_shape (int t, const LfoOscInterface* source) noexcept;
    void destroy_shape() noexcept;
    /** A fresh shape t in place of the present one, keeping phase, rate and variations. */
    void rebuild_shape (int t) noexcept;

    void set_up_snh() noexcept;
    void set_up_smoothing() noexcept;
    /** One shape tick of m samples followed by the smoothing and hold updates. */
    void run (long m) noexcept;

    alignas (storageAlign) std::byte storage[storageSize];
    LfoOscInterface* oscillator = nullptr;
    int shapeInStorage = 0; // the shape actually built; `type` may hold an unused number

    float sampleRate = -1.0f;
    float period = 1.0f;
    float variation[2] = { 0.0f, 0.0f };
    float snhFraction = 0.0f;
    float smoothAmount = 0.0f;
    std::int32_t type = 0;
    double snhPos = 0.0;
    double snhStep = 0.0;
    float heldValue = 0.0f;
    float smoothedValue = 0.0f;
    float smoothCoef = 0.0f;
    std::uint32_t seed = 1;
    bool snhOn = false;
    bool smoothOn = false;
};
} // namespace zandrel::ohm::dsp
