/*
 * Loads Xlib at run time and, when it and XSetErrorHandler are found, installs a handler that
 * returns 0 for every X error, so such errors are ignored.
 */
#include "support/TolerantXErrors.h"

#include <dlfcn.h>

namespace vellix::test
{
namespace
{
// Xlib's handler signature, without including Xlib's headers.
using ErrorHandler = int (*) (void*, void*);
using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

int ignoreError (void*, void*)
{
    return 0;
}
} // namespace

void installTolerantXErrorHandler()
{
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);

    if (library == nullptr)
        return;

    if (auto* set = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
        set (&ignoreError);
}
} // namespace vellix::test
