#pragma once

#include <cstdint>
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
} // namespace XDisplayAccess
