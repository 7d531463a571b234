#pragma once

#include "parameters/LockFreeQueue.h"

/** One step LED change, from the sequence to the sequencer panel. step -1 marks the
    empty entry a read returns when nothing is pending. */
struct StepLedEvent
{
    int step = -1;
    bool lit = false;
};

/** Written only on the audio thread (sequence and sequencer), drained by the sequencer
    panel on the message thread; an event that does not fit is dropped. */
using StepLedQueue = zandrel::LockFreeQueue<StepLedEvent, 8192>;
