#include "XDisplayAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace XDisplayAccess
{
namespace
{
/** One connection for the whole run. It also keeps the X server from resetting (and
    forgetting the atoms made here) when its other clients leave. */
Display* display()
{
    static Display* const connection = XOpenDisplay (nullptr);
    return connection;
}

int shiftOf (unsigned long mask)
{
    return mask == 0 ? 0 : __builtin_ctzl (mask);
}
} // namespace

Pixels capture (int x, int y, int width, int height)
{
    auto* d = display();

    if (d == nullptr || width <= 0 || height <= 0)
        return {};

    auto* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.rgb.reserve ((size_t) (width * height * 3));

    for (int row = 0; row < height; ++row)
    {
        for (int column = 0; column < width; ++column)
        {
            const auto pixel = XGetPixel (image, column, row);

            for (const auto mask : { image->red_mask, image->green_mask, image->blue_mask })
                pixels.rgb.push_back ((std::uint8_t) ((pixel & mask) >> shiftOf (mask)));
        }
    }

    XDestroyImage (image);
    return pixels;
}

bool createCloseRequestAtoms()
{
    auto* d = display();

    if (d == nullptr)
        return false;

    const auto created = XInternAtom (d, "WM_PROTOCOLS", False) != None && XInternAtom (d, "WM_DELETE_WINDOW", False) != None;
    XSync (d, False);
    return created;
}

bool requestClose (unsigned long window)
{
    auto* d = display();

    if (d == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    const auto sent = XSendEvent (d, (Window) window, False, NoEventMask, &event) != 0;
    XSync (d, False);
    return sent;
}
} // namespace XDisplayAccess
