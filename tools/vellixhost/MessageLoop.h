#pragma once

namespace vellix::host
{
/** Runs the messages waiting on this process's message thread (timers, asynchronous
    updates), for at most a few milliseconds so that one that keeps re-posting itself
    cannot hold the caller. Call it on the message thread. */
void runPendingMessages();
} // namespace vellix::host
