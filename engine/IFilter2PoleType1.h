#pragma once

#include <memory>

/** Interface of the two-pole filter model, which runs four times oversampled: each
    outer sample consumes and produces four audio samples while the cutoff and
    resonance controls are interpolated across them.

    Objects come from create() and are released with destroy(); Ptr does that and
    skips a null object.
*/
class IFilter2PoleType1
{
public:
    /** Type 2 is the bypass; any other value gives the full model. */
    enum Type : int
    {
        Model = 0,
        Bypass = 2
    };

    struct Destroyer
    {
        void operator() (IFilter2PoleType1* filter) const noexcept
        {
            if (filter != nullptr)
                filter->destroy();
        }
    };

    using Ptr = std::unique_ptr<IFilter2PoleType1, Destroyer>;

    /** A new filter of the type, or nullptr when it cannot be allocated. */
    static IFilter2PoleType1* create (Type type);

    virtual void destroy() noexcept;

    /** n outer samples: 4n samples from in to out, n cutoff and n resonance control values. */
    virtual void process (const float* in, float* out, const float* cutoff, const float* resonance, int n) noexcept = 0;
    virtual void reset() noexcept = 0;
    virtual void setDriveLevel (float level) noexcept = 0;
    virtual void setOutputLevels (float level1, float level2, float level3) noexcept = 0;

    void setDrive (float dB) noexcept;
    void setMix (float a, float b, float c) noexcept;
    void setVolume (float dB) noexcept;
    void calculateLevels() noexcept;

    static float dbToLevel (float dB) noexcept;

protected:
    IFilter2PoleType1() noexcept = default;
    virtual ~IFilter2PoleType1() = default;

private:
    float mix[3] {};
    float volume = 0.0f;
};
