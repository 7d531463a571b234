#pragma once

#include <array>
#include <cstddef>

namespace zandrel::ohm::basic
{
/** A fixed-size array held inline: no allocation, usable on the audio thread. */
template <typename T, std::size_t Size>
using Array = std::array<T, Size>;
} // namespace zandrel::ohm::basic

/** The processor's 16 scratch buffers of 8192 floats, shared by the stages and voices of
    one processor; a voice uses it only while it renders.
*/
using VoiceBufferBank = zandrel::ohm::basic::Array<zandrel::ohm::basic::Array<float, 8192>, 16>;
