#pragma once

#include "parameters/Parameter.h"

#include <vector>

/** What a voice needs of the sequencer: the parameters it binds, so that the voice can
    settle their ramps together with its own at the start of a note.

    The sequencer implements it; the list must be complete when the voices are built.
*/
class SequencerVoiceInterface
{
public:
    virtual ~SequencerVoiceInterface() = default;

    /** Every parameter the sequencer has bound, in binding order. Message thread, at voice
        construction only. */
    virtual const std::vector<zandrel::Parameter*>& getParameterList() const = 0;
};
