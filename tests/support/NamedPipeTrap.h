#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellix::test
{
/** A named pipe where code under test must never open one. Opening a pipe to read waits for a
    writer: should the code open it after all, the trap plays the writer once a generous bound
    has passed (it opens the pipe and closes it at once, so the reader sees an empty file), and
    the test fails instead of hanging. */
class NamedPipeTrap
{
public:
    /** Makes the pipe at `file`, which must not exist. */
    explicit NamedPipeTrap (juce::File file)
        : pipe (std::move (file))
    {
        made = mkfifo (pipe.getFullPathName().toRawUTF8(), 0644) == 0;
    }

    bool wasMade() const noexcept { return made; }

    /** Whether the pipe is still a pipe (nothing replaced or removed it). */
    bool isStillThere() const
    {
        struct stat info
        {
        };

        return stat (pipe.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
    }

    /** Runs `action` on this thread; false when it returned only because the pipe was opened
        and, after `boundMs`, let go. */
    bool returnsWithoutOpening (const std::function<void()>& action, int boundMs = 20000)
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::atomic<bool> letGo { false };

        std::thread writer ([&]
                            {
                                std::unique_lock<std::mutex> lock (mutex);

                                if (finished.wait_for (lock, std::chrono::milliseconds (boundMs), [&done]
                                                       { return done; }))
                                    return;

                                letGo = true;

                                // A reader may open it more than once: each open meets one writer.
                                while (! done)
                                {
                                    lock.unlock();
                                    const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

                                    if (fd >= 0)
                                        ::close (fd);

                                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                                    lock.lock();
                                } });

        action();

        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }

        finished.notify_all();
        writer.join();
        return ! letGo;
    }

private:
    juce::File pipe;
    bool made = false;
};
} // namespace vellix::test
