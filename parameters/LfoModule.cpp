/*
 * Implements the LFO module: one shape object is built with placement new in a fixed byte buffer,
 * and optional sample-and-hold and one-pole smoothing are layered on its output. Every setter
 * forwards to the shape and then recomputes the hold step and the smoothing coefficient, which
 * both depend on rate and period. A type or seed change reads the phase, builds a fresh shape, and
 * replays rate, period, variations and phase into it. Copies rebuild the shape through its
 * concrete type, so its running state carries over. tick splits a block at the last hold boundary.
 */
#include "parameters/LfoModule.h"

#include "parameters/ModulatorMath.h"

#include <cmath>
#include <new>

namespace zandrel::ohm::dsp
{
namespace
{
// With a source, it copy-constructs through the concrete type, so the caller must pass a source
// whose dynamic type is Shape. The copy paths do this by pairing other.shapeInStorage with
// other.oscillator. freshArgs are used only for fresh builds.
template <typename Shape, typename... Args>
LfoOscInterface* build (void* where, const LfoOscInterface* source, Args... freshArgs) noexcept
{
    if (source != nullptr)
        return new (where) Shape (static_cast<const Shape&> (*source));

    return new (where) Shape (freshArgs...);
}

bool is_seeded (int t) noexcept
{
    // These are exactly the shapes whose construct_shape case passes seed, so the two must change
    // together.
    return t == 5 || t == 6 || t == 10;
}
} // namespace

LfoModule::LfoModule() noexcept
{
    // The shape must exist first, because every setter below dereferences oscillator; the setters
    // then push the member defaults into it.
    construct_shape (0, nullptr);
    set_sample_freq (44100.0f);
    set_period (period);
    set_variation (0, variation[0]);
    set_variation (1, variation[1]);
    set_snh (snhFraction);
    set_smooth (smoothAmount);
    set_phase (0.0);
}

LfoModule::~LfoModule()
{
    destroy_shape();
}

LfoModule::LfoModule (const LfoModule& other) noexcept
    : shapeInStorage (other.shapeInStorage)
    , sampleRate (other.sampleRate)
    , period (other.period)
    , variation { other.variation[0], other.variation[1] }
    , snhFraction (other.snhFraction)
    , smoothAmount (other.smoothAmount)
    , type (other.type)
    , snhPos (other.snhPos)
    , snhStep (other.snhStep)
    , heldValue (other.heldValue)
    , smoothedValue (other.smoothedValue)
    , smoothCoef (other.smoothCoef)
    , seed (other.seed)
    , snhOn (other.snhOn)
    , smoothOn (other.smoothOn)
{
    // storage is not copied as bytes; the shape is copy-constructed into it from the other
    // module's shape, after the init list has copied shapeInStorage.
    construct_shape (other.shapeInStorage, other.oscillator);
}

LfoModule& LfoModule::operator= (const LfoModule& other) noexcept
{
    if (this != &other)
    {
        // The buffer holds one object, so the old shape is destroyed before the copy goes in; the
        // self-assignment check keeps the source from being destroyed.
        destroy_shape();
        construct_shape (other.shapeInStorage, other.oscillator);

        sampleRate = other.sampleRate;
        period = other.period;
        variation[0] = other.variation[0];
        variation[1] = other.variation[1];
        snhFraction = other.snhFraction;
        smoothAmount = other.smoothAmount;
        type = other.type;
        snhPos = other.snhPos;
        snhStep = other.snhStep;
        heldValue = other.heldValue;
        smoothedValue = other.smoothedValue;
        smoothCoef = other.smoothCoef;
        seed = other.seed;
        snhOn = other.snhOn;
        smoothOn = other.smoothOn;
    }

    return *this;
}

void LfoModule::construct_shape (int t, const LfoOscInterface* source) noexcept
{
    void* where = storage;

    switch (t)
    {
        case 1:
            oscillator = build<LfoOscTriangle> (where, source);
            break;
        case 2:
            oscillator = build<LfoOscSquare> (where, source);
            break;
        case 3:
            oscillator = build<LfoOscSaw> (where, source);
            break;
        case 4:
            oscillator = build<LfoOscHalfCos> (where, source);
            break;
        case 5:
            oscillator = build<LfoOscNoiseWhite> (where, source, seed);
            break;
        case 6:
            oscillator = build<LfoOscNoiseBrown> (where, source, seed);
            break;
        case 7:
            oscillator = build<LfoOscNoiseRed> (where, source);
            break;
        case 8:
            oscillator = build<LfoOscUnipolarSqr> (where, source);
            break;
        case 9:
            oscillator = build<LfoOscNPhase> (where, source);
            break;
        case 10:
            oscillator = build<LfoOscChaosin> (where, source, seed);
            break;
        default:
            oscillator = build<LfoOscSin> (where, source);
            // Numbers outside 1..10 build the sine and record 0, so shapeInStorage always names
            // the object actually in storage.
            t = 0;
            break;
    }

    shapeInStorage = t;
}

void LfoModule::destroy_shape() noexcept
{
    // The object came from placement new, so only its virtual destructor runs; nothing is freed.
    if (oscillator != nullptr)
        oscillator->~LfoOscInterface();

    oscillator = nullptr;
}

void LfoModule::set_up_snh() noexcept
{
    if (!(snhFraction > 0.000001f)) // NaN turns it off too
    {
        snhStep = 0.0;
        snhOn = false;
        return;
    }

    // When hold is switched on, it starts from the present shape value instead of a stale one.
    if (!snhOn)
        heldValue = oscillator->do_get_val();

    // snhStep is the hold position gained per sample. For example, fraction 0.25 with a 1 s period
    // at 48000 Hz gives 1/12000, so four holds per period.
    snhStep = 1.0 / (static_cast<double> (snhFraction) * static_cast<double> (period) * static_cast<double> (sampleRate));
    snhOn = true;
}

void LfoModule::set_up_smoothing() noexcept
{
    if (!(smoothAmount > 0.0f))
    {
        smoothCoef = 0.0f;
        smoothOn = false;
        return;
    }

    // When smoothing is switched on, it starts from the present output so the first read does not
    // jump.
    if (!smoothOn)
        smoothedValue = snhOn ? heldValue : oscillator->do_get_val();

    // Over smoothAmount periods the remaining distance falls by 2^-5.75.
    const auto x = -5.75f / (smoothAmount * period * sampleRate + 0.1f);
    // For example, amount 1, period 1 s, 48000 Hz gives x ≈ -1.198e-4 and a coefficient of about
    // 0.99992 per sample. The +0.1 keeps the divisor away from zero when the product is tiny.
    smoothCoef = modulator_math::fast_pow2 (x);
    smoothOn = true;
}

void LfoModule::set_sample_freq (float sr) noexcept
{
    // Rate is applied to the shape before hold and smoothing are recomputed, because both read
    // sampleRate.
    sampleRate = modulator_math::lfo_sample_freq (sr);
    oscillator->do_set_sample_freq (sampleRate);
    set_up_snh();
    set_up_smoothing();
}

void LfoModule::set_period (float seconds) noexcept
{
    period = modulator_math::lfo_period (seconds);
    oscillator->do_set_period (period);
    set_up_smoothing();
    set_up_snh();
}

void LfoModule::set_snh (float fraction) noexcept
{
    snhFraction = fraction;
    set_up_snh();
}

void LfoModule::set_smooth (float amount) noexcept
{
    smoothAmount = amount;
    set_up_smoothing();
}

void LfoModule::set_variation (int index, float value) noexcept
{
    // Only indices 0 and 1 are kept for replay in rebuild_shape; other indices still reach the
    // present shape but are lost on a rebuild.
    if (index == 0 || index == 1)
        variation[index] = value;

    oscillator->do_set_variation (index, value);
}

void LfoModule::set_phase (double p) noexcept
{
    oscillator->do_set_phase (p);
    // The hold position is restarted at the new phase and a fresh held value is read, so the next
    // boundary is measured from here.
    snhPos = p;
    heldValue = oscillator->do_get_val();
}

void LfoModule::clear_buffers() noexcept
{
    oscillator->do_clear_buffers();
}

void LfoModule::set_type (int t) noexcept
{
    // The check compares against type, not shapeInStorage, so repeating an out-of-range number is
    // also a no-op.
    if (t == type)
        return;

    type = t;

    // An unknown number keeps the present shape exactly as it is: it is never torn down first.
    if (t < 0 || t >= numShapes)
        return;

    rebuild_shape (t);
}

void LfoModule::set_seed (std::uint32_t s) noexcept
{
    if (s == seed)
        return;

    seed = s;

    // Only seeded shapes are rebuilt, which restarts their random sequence from the new seed;
    // other shapes ignore it.
    if (is_seeded (shapeInStorage))
        rebuild_shape (shapeInStorage);
}

void LfoModule::rebuild_shape (int t) noexcept
{
    // The phase must be read before destroy_shape, because only the shape holds it.
    const auto phase = oscillator->do_get_phase();
    destroy_shape();
    construct_shape (t, nullptr);

    oscillator->do_set_sample_freq (sampleRate);
    // set_period is used rather than the shape call so that smoothing and hold are also
    // recomputed. smoothedValue is left alone, so smoothing glides from the old shape's output.
    set_period (period);
    oscillator->do_set_variation (0, variation[0]);
    oscillator->do_set_variation (1, variation[1]);
    oscillator->do_set_phase (phase);
    snhPos = phase;
    heldValue = oscillator->do_get_val();
}

float LfoModule::get_val() const noexcept
{
    // Smoothing takes priority; when hold is also on, the smoothed value follows heldValue (see
    // run).
    if (smoothOn)
        return smoothedValue;

    if (snhOn)
        return heldValue;

    return oscillator->do_get_val();
}

void LfoModule::run (long m) noexcept
{
    // The shape is ticked first, so both the smoothing target and any new held value come from the
    // advanced shape.
    oscillator->do_tick (m);

    if (smoothOn)
    {
        const auto target = snhOn ? heldValue : oscillator->do_get_val();
        // Over m samples the remaining distance shrinks by coef^m, matching m single-sample steps
        // toward a fixed target. For example, coef 0.5 and m 2 give g 0.25, a 75% move.
        const auto g = modulator_math::pow_by_squaring (smoothCoef, m);
        smoothedValue += (target - smoothedValue) * (1.0f - g);
    }

    if (snhOn)
    {
        snhPos += static_cast<double> (m) * snhStep;

        if (snhPos >= 1.0)
        {
            // Only the fractional part is kept. A run that crosses several boundaries still takes
            // just one new held value, at its end.
            snhPos -= std::floor (snhPos);
            heldValue = oscillator->do_get_val();
        }
    }
}

void LfoModule::tick (long n) noexcept
{
    // Negative lengths advance nothing.
    if (n < 0)
        n = 0;

    auto m = n;

    if (snhOn)
    {
        // Stop the first run on the last hold boundary inside the block, so the held value is
        // sampled there; any later boundary in the same block is taken at the block end.
        const auto k = std::floor (static_cast<double> (n) * snhStep + snhPos);

        if (k >= 1.0)
            m = static_cast<long> (std::min (static_cast<double> (n), std::ceil ((k - snhPos) / snhStep)));
    }

    run (m);

    // The remainder runs only if the first run stopped early.
    if (n - m > 0)
        run (n - m);
}
} // namespace zandrel::ohm::dsp
