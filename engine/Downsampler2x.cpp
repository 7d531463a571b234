/*
 * Instantiates the three- and eight-section decimators the header declares extern.
 */
#include "engine/Downsampler2x.h"

namespace zandrel::ohm::dsp
{
template class Downsampler2x<3>;
template class Downsampler2x<8>;
} // namespace zandrel::ohm::dsp
