#pragma once

namespace vellix::test
{
/** Replaces Xlib's default error handler, which ends the process on errors such as the
    BadAtom an X server without a window manager answers to window-state queries, by one
    that ignores them. Call before putting a window on the desktop. Does nothing without
    Xlib. */
void installTolerantXErrorHandler();
} // namespace vellix::test
