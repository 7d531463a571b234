#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

/** What the round trip needs of the X server beyond input events, kept apart from the
    framework's headers because Xlib's macros clash with them. */
namespace XDisplayAccess
{
struct Pixels
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // rows from the top, three bytes a pixel
};

/** The screen's pixels in an area; empty when the display cannot be read. */
Pixels capture (int x, int y, int width, int height);

/** Creates the atoms of the close request. A display without a window manager has none yet,
    and the framework only looks them up when it starts: call this before starting it. */
bool createCloseRequestAtoms();

/** Asks a top-level window to close, as a window manager does when its close button is
    pressed. */
bool requestClose (unsigned long window);

/** A window manager that is slow to answer, as a busy desktop is: it carries out the requests
    of the windows it manages (to be shown, moved or resized) one at a time in the order they
    came, one each turn. A client that asked for several sizes in a row meanwhile sees its
    window at each of them in turn, after it has asked for the last.

    It runs on a thread of its own, from construction to destruction, on the display the
    environment names; the display must have no other window manager. */
class SlowWindowManager
{
public:
    explicit SlowWindowManager (std::chrono::milliseconds turn);
    ~SlowWindowManager();

    /** False when the display could not be opened or another client manages its windows. */
    bool started() const;

    /** Whether every request has been carried out and none came for the last few turns: the
        clients have taken what it did and answered nothing more. */
    bool isQuiet() const;

    /** A request it carried out: a window shown, or given a size (and place). */
    struct CarriedOut
    {
        unsigned long window = 0;
        bool shown = false;
        int width = 0, height = 0; // of a size given
    };

    /** Every request carried out so far, in order. */
    std::vector<CarriedOut> carriedOut() const;

private:
    struct Loop;
    std::unique_ptr<Loop> loop;
};
} // namespace XDisplayAccess
