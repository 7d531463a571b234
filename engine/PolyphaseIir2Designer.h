#pragma once

#include <vector>

namespace zandrel::ohm::dsp
{
/** Designs the all-pass coefficients of the polyphase IIR half-band filter used by
    Downsampler2x, for a given transition bandwidth (relative to the input rate) and a
    fixed stop-band attenuation of 69 dB. */
class PolyphaseIir2Designer
{
public:
    static constexpr double attenuationDb = 69.0;

    /** Resizes coefs to the number of coefficients the design needs and fills it.
        The order is odd and the design has (order - 1) / 2
        coefficients. transition must lie in (0, 0.5). */
    static void compute_coefs (std::vector<double>& coefs, double transition);

    PolyphaseIir2Designer() = delete;
};
} // namespace zandrel::ohm::dsp
