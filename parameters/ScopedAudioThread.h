#pragma once

namespace zandrel
{
/** Marks the calling thread as the audio thread for the lifetime of the object.

    The owner of the engine holds one around each processed block (the parameter drains
    hold one too). A parameter change reported inside such a scope may act on engine state
    at once; a change reported on any other thread that is not the message thread is only
    stored and collected by the next drain.
*/
class ScopedAudioThread
{
public:
    ScopedAudioThread() noexcept
        : inAudioBlock (flagOfThisThread())
        , previous (*inAudioBlock)
    {
        *inAudioBlock = true;
    }

    ~ScopedAudioThread() noexcept { *inAudioBlock = previous; }

    ScopedAudioThread (const ScopedAudioThread&) = delete;
    ScopedAudioThread& operator= (const ScopedAudioThread&) = delete;

    static bool isActive() noexcept { return flag(); }

private:
    static bool& flag() noexcept
    {
        thread_local bool inAudioBlock = false;
        return inAudioBlock;
    }

    /** Looked up once for the scope. In a plug-in's module each lookup is a call, and the
        compiler would otherwise repeat it at the scope's end rather than keep the address. */
    static bool* flagOfThisThread() noexcept
    {
        auto* address = &flag();
#if defined(__GNUC__) || defined(__clang__)
        asm(""
            : "+r"(address));
#endif
        return address;
    }

    bool* const inAudioBlock; // this thread's flag
    const bool previous;
};
} // namespace zandrel
