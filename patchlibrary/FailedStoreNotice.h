#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Whether a file the user's changes go to (the patch library, the settings) could not take
    its last write, told once for a run of failures: whoever shows the user that changes are
    not stored takes the notice, and it comes again only after a write succeeded and a later
    one failed, however many writes fail meanwhile. */
class FailedStoreNotice
{
public:
    /** How a write ended; `whyNot` is the system's reason when it failed. On the thread whose
        writes it records (and takes getReason on). */
    void writeEnded (bool written, const juce::String& whyNot)
    {
        if (written)
            taken = false;

        reason = written ? juce::String() : whyNot;
        failed = ! written;
    }

    /** True the first time it is asked after a write failed, then false until a write
        succeeds and a later one fails. Any thread. */
    bool take() { return failed && ! taken.exchange (true); }

    /** Why the last write failed, in the system's words ("No space left on device"); empty
        while the last write succeeded, or when what failed gave no reason. */
    const juce::String& getReason() const noexcept { return reason; }

private:
    std::atomic<bool> failed { false }, taken { false };
    juce::String reason;
};
