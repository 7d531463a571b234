#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace vellix::test
{
/** On an X server without a window manager some of the framework's window queries fail
    (BadAtom on WM_STATE), and Xlib's default handler ends the process. Call once before a
    window goes on the desktop: it replaces whatever handler is installed by one that
    ignores protocol errors. */
inline void tolerateXErrors()
{
    // Opening the display installs the framework's own handlers first.
    juce::Desktop::getInstance().getDisplays();

    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*)
                 { return 0; });
}
} // namespace vellix::test
