#pragma once

/** A two-slot switch that fades out, swaps the active slot to a requested value and
    fades back in, so that a change of what the slot selects never clicks. */
class SwitchCrossfade
{
public:
    SwitchCrossfade() noexcept;
    virtual ~SwitchCrossfade() = default;

    /** Sets the rate; the per-sample step is 1 / max (rate x fade time, 1). */
    void set_sample_freq (double sampleRate) noexcept;

    /** Requests a new value for the active slot; it is swapped in at the silent point of the fade. */
    void select (int value) noexcept;

    /** Advances the fade by n samples. */
    void process (long n) noexcept;

    float get_gain (int output) const noexcept { return gains[output & 1]; }
    int get_value() const noexcept { return slots[activeSlot]; }
    int get_active_slot() const noexcept { return activeSlot; }
    bool is_active() const noexcept { return active; }
    double get_step() const noexcept { return perSampleStep; }

private:
    struct Ramp
    {
        double target = 1.0;
        double current = 1.0;
        double step = 0.0;
    };

    double rate = 44100.0;
    double fadeTime = 0.02;
    double perSampleStep = 0.0;
    Ramp ramp;
    int slots[2] {};
    int activeSlot = 0;
    int pendingValue = -1;
    float gains[2] { 1.0f, 1.0f };
    bool active = false;
};

/** Companion of SwitchCrossfade for several switches; it holds nothing yet. */
class SwitchCrossfadeMulti
{
public:
    virtual ~SwitchCrossfadeMulti() = default;
};
