#include "engine/AdsrRC.h"

#include "parameters/ModulatorMath.h"

#include <algorithm>
#include <cmath>

namespace zandrel::ohm::dsp
{
namespace
{
constexpr std::int32_t nextSection[5] = { 1, 2, 3, 4, 0 };

constexpr float ln100 = 4.6051702f; // the decay and sustain fall to 1 % of their distance in their time

/** Samples in a time; NaN and negative times count as zero so the coefficients stay finite. */
float samples_in (float seconds, float sr) noexcept
{
    return std::max (0.0f, seconds) * sr;
}
} // namespace

AdsrRC::AdsrRC() noexcept
{
    set_sample_freq (44100.0f);
}

ExpSegment* AdsrRC::segment_for (std::int32_t s) noexcept
{
    switch (s)
    {
        case attack:
            return &attackSegment;
        case decay:
            return &decaySegment;
        case sustain:
            return &sustainSegment;
        case release:
            return &releaseSegment;
        default:
            return nullptr;
    }
}

std::int64_t AdsrRC::decay_sample_count() const noexcept
{
    return modulator_math::to_sample_count (std::floor (samples_in (decayTime, sampleRate) + 0.5f));
}

void AdsrRC::aim_attack() noexcept
{
    auto& s = attackSegment;
    s.eps = attackRatio - 1.0f;
    s.target = 1.0f;
    s.coef = std::exp (std::log ((attackRatio - 1.0f) / attackRatio) / samples_in (attackTime, sampleRate));
    s.start (s.get_value());
}

void AdsrRC::aim_decay() noexcept
{
    // A re-aimed decay lasts exactly decayTime from wherever it is, not the logarithmic count.
    auto& s = decaySegment;
    s.eps = 0.01f;
    s.target = sustainLevel;
    s.coef = std::exp (-ln100 / samples_in (decayTime, sampleRate));
    s.start_with_count (s.get_value(), decay_sample_count());
}

void AdsrRC::aim_sustain() noexcept
{
    auto& s = sustainSegment;
    s.eps = 0.01f;
    s.target = 0.0f;
    s.coef = sustainTime >= holdThreshold ? 1.0f : std::exp (-ln100 / samples_in (sustainTime, sampleRate));
    s.start (s.get_value());
}

void AdsrRC::aim_release() noexcept
{
    auto& s = releaseSegment;
    s.eps = releaseEps;
    s.target = 0.0f;
    s.coef = std::exp (std::log (releaseEps) / samples_in (releaseTime, sampleRate));
    s.start (s.get_value());
}

void AdsrRC::settle() noexcept
{
    for (auto* s = current_segment(); s != nullptr && s->count <= 0; s = current_segment())
    {
        section = nextSection[section];

        if (auto* next = current_segment())
            next->start (value);
    }
}

void AdsrRC::set_sample_freq (float sr) noexcept
{
    sampleRate = sr;
    aim_attack();
    settle();
    aim_decay();
    settle();
    aim_sustain();
    settle();
    set_sustain_level (sustainLevel);
    aim_release();
    settle();
}

void AdsrRC::set_attack_time (float t) noexcept
{
    attackTime = t;
    aim_attack();
    settle();
}

void AdsrRC::set_decay_time (float t) noexcept
{
    decayTime = t;
    aim_decay();
    settle();
}

void AdsrRC::set_sustain_level (float s) noexcept
{
    sustainLevel = s;

    if (section == sustain && sustainTime >= holdThreshold)
    {
        // Leave the hold through the decay. Settling is deferred until the decay aims at the new
        // level: the decay would otherwise be found at its old target and pass straight back into
        // the hold without ever gliding.
        section = decay;
        decaySegment.start (value);
    }

    aim_decay();
    settle();
}

void AdsrRC::set_release_time (float t) noexcept
{
    releaseTime = t;
    aim_release();
    settle();
}

void AdsrRC::note_on() noexcept
{
    section = attack;
    attackSegment.start (value); // a retrigger rises from the present level
    settle();
}

void AdsrRC::note_off() noexcept
{
    if (section == idle || section == release)
        return;

    section = release;
    releaseSegment.start (value);
    settle();
}

void AdsrRC::process_block (float* out, std::int64_t n) noexcept
{
    std::int64_t p = 0;

    while (p < n)
    {
        auto* s = current_segment();

        if (s == nullptr)
        {
            value = 0.0f;
            std::fill (out + p, out + n, 0.0f);
            return;
        }

        const auto m = std::min (n - p, s->count);
        const auto a = static_cast<double> (s->asymptote);
        const auto c = static_cast<double> (s->coef);
        auto x = static_cast<double> (s->offset);
        auto* dest = out + p;

        for (std::int64_t i = 0; i < m; ++i)
        {
            dest[i] = static_cast<float> (x + a);
            x *= c;
        }

        if (m > 0)
        {
            s->offset = static_cast<float> (x);
            s->count -= m;
            p += m;
            value = s->asymptote + s->offset;
        }

        if (s->count <= 0)
            settle();
    }
}
} // namespace zandrel::ohm::dsp
