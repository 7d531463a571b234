#pragma once

#include <atomic>

namespace zandrel
{
/** Where the engine hands the controller messages it plays: the controller mappings, which
    belong to the processor's state. Audio thread.
*/
class MidiControllerReceiver
{
public:
    virtual ~MidiControllerReceiver() = default;

    /** Applies a controller to whatever is mapped to it. */
    virtual void handleControllerMessage (int midiChannel, int ccNumber, int value) noexcept = 0;

    /** Set while controllers are being learnt: the engine then holds back the sustain pedal
        and the modulation wheel, and hands no controller on. Written by the receiver only. */
    std::atomic<bool> isLearning { false };
};
} // namespace zandrel
